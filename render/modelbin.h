// Model store.
#pragma once

void modelbin_Reset();                  // clears the tables without freeing
void modelbin_SetShareTextures(int on);
