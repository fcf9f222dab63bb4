// The embedded engine's search for its ICU library, made quick. On its first
// attachment the engine asks the loader for one ICU version name after another
// until one loads: with ICU 72 some 160 names, three times over. Every name the
// loader cannot find costs a whole search that maps and unmaps the loader's
// cache, and on a busy machine those searches took most of the program's
// start-up. While a thread starts the engine, an ICU name that no folder of the
// loader holds is refused at once; every other name reaches the loader
// unchanged, so the engine settles on the very library it settled on before.
#pragma once

namespace talvora::persistence {

// Marks the current thread as starting the engine for as long as it lives.
class InicioDoMotor {
 public:
  InicioDoMotor();
  ~InicioDoMotor();
  InicioDoMotor(const InicioDoMotor&) = delete;
  InicioDoMotor& operator=(const InicioDoMotor&) = delete;
};

// How many ICU names were refused without a search, in this process.
long nomesIcuRecusados();

}  // namespace talvora::persistence
