// How the process's memory allocator hands freed memory back to the system.
#pragma once

namespace talvora {

// Keeps freed memory in the process for the next use instead of handing it
// back to the system at once and faulting it in again: each sale builds and
// frees megabytes of documents and rows, and in a process where the database
// engine runs threads every hand-back also makes each core the process runs
// on drop its cached address translations. Called once, at the start of the
// process.
void reterMemoriaLiberada();

}  // namespace talvora
