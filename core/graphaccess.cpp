/*
 * graphaccess.cpp --
 *
 *	The extension table's read access to the class graph and to the
 *	stamps that tell a client whether what it derived from an object's
 *	way is still current. The arrays handed out are the records' own:
 *	valid until the next change of the graph or the next script a client
 *	runs, so a client copies what it keeps.
 */

#include "veskPrivate.h"

void
VeskGetObjectState(Tcl_Interp *interp, Object *oPtr,
	VeskObjectState *statePtr)
{
    statePtr->selfClass = oPtr->selfClass;
    statePtr->numMixins = oPtr->numMixins;
    statePtr->globalEpoch = GetFoundation(interp)->epoch;
    statePtr->objectEpoch = oPtr->epoch;
}

Class *const *
VeskObjectMixins(Object *oPtr, int *countPtr)
{
    *countPtr = oPtr->numMixins;
    return oPtr->mixins;
}

Class *const *
VeskClassSuperclasses(Class *clsPtr, int *countPtr)
{
    *countPtr = clsPtr->numSuperclasses;
    return clsPtr->superclasses;
}

Class *const *
VeskClassMixins(Class *clsPtr, int *countPtr)
{
    *countPtr = clsPtr->numMixins;
    return clsPtr->mixins;
}
