// CUPS printers: a destination's capabilities and sending a job's PDF to it.
#pragma once

#include "os/print.h"
#include "os/printer.h"

#include <string>
#include <vector>

namespace os::print::cups {

// Fills the printer's papers, bins, resolution, colour and copies from its destination;
// false, the printer unchanged, when the destination does not answer.
bool Describe(os::printer::Printer* p);

// Sends the PDF file as one job of one application/pdf document with the device mode's
// copies, media, orientation and colour mode. The job id through *job (0 when none was
// made), the destination's complaint through *error.
bool Send(const os::printer::Printer& p, const DevMode& dm, const std::string& title, const std::string& pdf,
          int* job, std::string* error);

// The queues of the CUPS server the client configuration names (CUPS_SERVER, client.conf,
// else the local scheduler), each a printer sent to by its queue name; the server's default
// queue carries ATTRIBUTE_DEFAULT. Empty when no server answers.
std::vector<os::printer::Printer> ServerQueues();

} // namespace os::print::cups
