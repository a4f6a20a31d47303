/*
 * methodOwner.h --
 *
 *	A method belongs to an object (a per-object method) or to a class (a
 *	class method), and each has its exported constructor. NewOwnedMethod
 *	is both, overloaded on the owner's record, so that the code that makes
 *	methods for either kind of owner (procedural and forwarded methods,
 *	the copy of an object or class) is written once, as a template over
 *	the owner.
 */

#ifndef VESK_METHOD_OWNER_H
#define VESK_METHOD_OWNER_H

#include "veskPrivate.h"

#ifdef __cplusplus

inline Method *
NewOwnedMethod(Tcl_Interp *interp, Object *oPtr, Tcl_Obj *nameObj, int flags,
	const MethodType *typePtr, ClientData clientData)
{
    return Tcl_NewMethod(interp, oPtr, nameObj, flags, typePtr, clientData);
}

inline Method *
NewOwnedMethod(Tcl_Interp *interp, Class *clsPtr, Tcl_Obj *nameObj,
	int flags, const MethodType *typePtr, ClientData clientData)
{
    return Tcl_NewClassMethod(interp, clsPtr, nameObj, flags, typePtr,
	    clientData);
}

#endif /* __cplusplus */

#endif /* VESK_METHOD_OWNER_H */
