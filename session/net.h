// Transport dispatch.
#pragma once

void net_Shutdown();  // closes the selected transport
