// The client.
#pragma once

void client_Reset();  // clears the client state
