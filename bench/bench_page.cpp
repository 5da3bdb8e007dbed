/*
 * Builds the benchmark page as one HTML string: forty generated table rows, an inline style, and a
 * script that writes the row count into the status paragraph.
 */
#include "bench_page.h"

namespace bench {

std::string BenchPageHtml() {
  std::string rows;
  for (int i = 1; i <= 40; ++i) {
    const std::string n = std::to_string(i);
    // Row i shows i and i×1234 followed by ".00", so row 3 shows 3702.00.
    rows += "<tr><td>" + n + "</td><td>Account " + n + "</td><td class=amount>" + std::to_string(i * 1234) +
            ".00</td></tr>\n";
  }
  // The script counts every tr element, giving "Rows: 40".
  return "<!doctype html><html><head><meta charset=utf-8><title>Bench page</title>\n"
         "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
         "td{border:1px solid #ccc;padding:4px 8px}.amount{text-align:right}</style></head>\n"
         "<body><h1>Statements</h1><p id=status>Loading</p><table>\n" +
         rows +
         "</table><script>document.getElementById('status').textContent = "
         "'Rows: ' + document.querySelectorAll('tr').length;</script></body></html>\n";
}

}  // namespace bench
