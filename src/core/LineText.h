// LineText: text from files and tags made safe to print as one field of one output line.
//
// Titles, paths and tag texts are bytes the program does not control. Printed raw, a newline
// splits one field over two lines (and scripts read a wrong record), and escape sequences or BEL
// reach the person's terminal. EscapeLineText keeps every printable character as it is and writes
// everything else as a backslash sequence, so the output is one line and can be turned back:
//   \\  a backslash             \n \r \t  newline, carriage return, tab
//   \xHH  any other byte below 0x20, DEL (0x7F), and bytes that are not valid UTF-8
//   \u00HH  the C1 control characters U+0080-U+009F (some terminals act on them)
// Threads: any; no state.
#pragma once

#include <string>
#include <string_view>

namespace tavu {

std::string EscapeLineText(std::string_view text);

}  // namespace tavu
