#pragma once
// Which printers hang on a local port, and the default printer. Envelope
// printers are cut-sheet printers on the machine's own USB, parallel or
// serial port; a printer reached over the network, a file or a virtual
// queue never takes an envelope. A CUPS queue names its connection by its device URI, which maps
// to the port name a printer on such a port has:
//   usb://...              -> "USB001"  (every USB printer; the number is not kept)
//   parallel:/dev/lpN      -> "LPT<N+1>:"
//   serial:/dev/ttySN[?..] -> "COM<N+1>:"
//   anything else          -> ""        (socket://, ipp://, lpd://, file:, cups-pdf:/,
//                                        parallel or serial devices of other names)
#include <string>
#include <string_view>
#include <vector>

#include "win32/printer.h"

std::wstring PortNameOfDeviceUri(std::wstring_view deviceUri);

// A local port: the name's first three characters are "USB", "LPT" or
// "COM", in any case.
bool IsLocalPortName(std::wstring_view portName);

// The printers on local ports, in the enumeration's order; each printer's
// port is logged. A failed enumeration is logged and gives none.
std::vector<std::wstring> ReadLocalPortPrinters();
// The same choice made from a list already read.
std::vector<std::wstring> LocalPortPrinters(const std::vector<win32::PRINTER_INFO_5>& printers);

// The print system's default printer; "" when there is none.
std::wstring ReadDefaultPrinterName();
