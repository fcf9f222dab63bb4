// Report templates: a small text format of ours that describes a report's
// paper, bands and boxes and binds boxes to the data sets a screen hands in
// (named as the screen names them, "frxDBDataset1"...). The sales and stock
// report templates under the Talvora folder's "Relatorios" are written in it.
//
// One statement per line; blank lines and lines starting with "#" are skipped.
// A statement is a word, then positional values, then options "key=value" or
// bare flags. Values are numbers (a point for decimals), words, or "quoted
// text" in which \" \\ and \n stand for a quote, a backslash and a line break.
// Sizes are pixels at 96 per inch, fonts character heights in pixels, page
// sizes and margins millimetres, colours #RRGGBB.
//
//   report "Relatório de Vendas"                the title (the PDF's title)
//   page A4 [landscape] | custom 90 180 | roll 302   [margins=l,t,r,b]
//   font "Arial" 9 [bold] [italic] [underline]  default font of the boxes below
//   band <kind> [height=] [name=] [data=] [group=] [pages=all|first|fromsecond]
//        [autoheight] [stack] [background=#RRGGBB] [hidden]
//        kinds: title pageheader columnheader groupheader detail groupfooter
//        summary pagefooter; inside a sub-detail also header and footer
//   band subdetail data=<set> [master=<column> detail=<column>]
//     ...its own bands...
//   end
//   <box> x y w h ["text"] [options]            boxes of the band above
//        label field memo line frame strip image qrcode code128 sum count
//   panel x y w h [stack] [grow] ... boxes ... end
//   sidepanel x y w h [pages=] ... boxes ... end   beside the bands
//   watermark x y w h file="marca.png" [pages=]    behind the bands
//
// Box options: name= data= column= format="#,##0.00" date="dd/mm/yyyy"
// font="Courier New" size=9 bold italic underline color= background=
// align=left|center|right|justify valign=top|center|bottom grow nowrap fit=5
// (points) rotate=90 pen=2 dotted sides=ltrb file= stretch level=L|M|Q|H
// quiet=1 hidden. In labels "{page}" and "{pages}" are the page number and count.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/report/report_model.h"

namespace talvora::report {

// Reads a template; raises EReport "<source>:<line>: <what is wrong>".
Report parseTemplate(std::string_view text, const std::string& source = "modelo");
// Reads a template file; a missing file raises EReport naming it.
Report loadTemplate(const std::filesystem::path& file);

}  // namespace talvora::report
