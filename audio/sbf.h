// Streamed music.
#pragma once

int sbf_Close();  // stop and close; 0 when nothing was open
