// Stand-in until the group actions land with the real dcb_DropCarried (which
// also sets the dropped object down 2.0 ahead on the ground): unlinks the
// carried object, puts it back into the world and marks it changed.
#include "world/dcb.h"

void dcb_DropCarried(DCB* dcb) {
  if (!dcb) return;
  DCB* carried = dcb_Deref(dcb->carried);
  dcb->carried = OBJREF_NONE;
  if (!carried) return;
  carried->flags &= ~DCB_F_OUT_OF_WORLD;
  carried->flags |= DCB_F_CHANGED;
  carried->x = dcb->x;
  carried->y = dcb->y;
}
