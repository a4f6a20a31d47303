/*
 * veskExt.h --
 *
 *	The extension table: what the system offers clients beyond the public
 *	and internal tables, in a third table with a header of its own. It is
 *	reached through a pointer that follows the two table pointers in the
 *	stub record, so a client that knows only the two sees exactly the
 *	record it expects. Here: the stamps a client compares to tell whether
 *	what it derived from an object's or a class's definitions is still
 *	current, read access to the class graph, construction hooks set per
 *	class, the description of the call chain a call would run, and
 *	method types of clients that run on Tcl's non-recursive engine.
 */

#ifndef VESK_EXT_H
#define VESK_EXT_H

#include "vesk.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * What a client needs to cache anything derived from an object's way (its
 * class, that class's superclasses and mixins, its own mixins):
 * globalEpoch advances with every class-level change of the interpreter
 * (methods, filters, mixins and superclasses of any class, the class of a
 * class), objectEpoch with every change of the object's own definitions or
 * of its class. A value computed from the way is current while both equal
 * the ones it was computed with and selfClass is the same.
 */

typedef struct VeskObjectState {
    Class *selfClass;		/* The object's class. */
    int numMixins;		/* Its own mixins. */
    int globalEpoch;
    int objectEpoch;
} VeskObjectState;

/*
 * A construction hook, owned by the client and kept alive while any class
 * names it. Tcl_NewObjectInstance calls every hook that a class on the new
 * object's way (its class, their superclasses and the classes they mix in)
 * names, each once, in the order the way meets them: with the phase
 * VESK_CONSTRUCT_BEFORE before the constructor chain (hasConstructor says
 * whether there is one; objv holds the creating words, the first skip of
 * them not constructor arguments), then, whenever that call returned
 * TCL_OK, with VESK_CONSTRUCT_AFTER once the chain has ended, whatever its
 * outcome: the object may then be deleted (Tcl_ObjectDeleted), its record
 * still readable. A result other than TCL_OK fails a creation that had not
 * failed yet, as a constructor's error does. A hook that returns TCL_OK
 * leaves the interpreter's result as it found it: the interpreter's state
 * is saved and restored around the constructor chain and the hooks only
 * when there is a constructor. Copies and objects made with a negative
 * objc are not constructed and meet no hook.
 */

#define VESK_CONSTRUCT_BEFORE	0
#define VESK_CONSTRUCT_AFTER	1

typedef int (VeskConstructHookProc)(ClientData clientData,
	Tcl_Interp *interp, Object *oPtr, int phase, int hasConstructor,
	int objc, Tcl_Obj *const *objv, int skip);

typedef struct VeskConstructHook {
    int version;		/* For the client's use. */
    const char *name;		/* For the client's use. */
    VeskConstructHookProc *proc;
    ClientData clientData;
} VeskConstructHook;

/*
 * A method type of a client runs on the non-recursive engine once the
 * client names its non-recursive call procedure for the interpreter: it
 * has the callProc's signature, but it may push callbacks
 * (Tcl_NRAddCallback) and end in Tcl_NREvalObjv (or any other NR call)
 * instead of running the script to completion, so that what it calls may
 * yield, tailcall and recurse deeply as it would under a proc. Every call
 * of a method of the type from a script (and through
 * Tcl_ObjectContextInvokeNext, in a nested run) then goes through it; the
 * type's callProc is left to native callers that call it directly, and
 * the usual one is VeskCallToCompletion of the same procedure. NULL takes
 * the registration back. The system's own method types keep their own.
 */

/*
 * The third table: its own header (TCL_STUB_MAGIC, VESK_EXT_STUBS_EPOCH,
 * VESK_EXT_STUBS_REVISION, NULL), then its functions in this order.
 * Entries are only ever appended; the revision counts them.
 */

#define VESK_EXT_STUBS_EPOCH	0
#define VESK_EXT_STUBS_REVISION	8

typedef struct VeskExtStubs {
    VeskStubHeader header;
    void (*veskGetObjectState)(Tcl_Interp *interp, Object *oPtr,
	    VeskObjectState *statePtr);				/* 1 */
    Class *const *(*veskObjectMixins)(Object *oPtr,
	    int *countPtr);					/* 2 */
    Class *const *(*veskClassSuperclasses)(Class *clsPtr,
	    int *countPtr);					/* 3 */
    Class *const *(*veskClassMixins)(Class *clsPtr,
	    int *countPtr);					/* 4 */
    void (*veskSetClassConstructHook)(Tcl_Interp *interp, Class *clsPtr,
	    const VeskConstructHook *hookPtr);			/* 5 */
    Tcl_Obj *(*veskDescribeCallChain)(Tcl_Interp *interp, Object *oPtr,
	    Class *clsPtr, Tcl_Obj *nameObj, int isPrivate);	/* 6 */
    void (*veskSetMethodTypeNRProc)(Tcl_Interp *interp,
	    const MethodType *typePtr,
	    VeskMethodCallProc *nrProc);			/* 7 */
    int (*veskCallToCompletion)(VeskMethodCallProc *nrProc,
	    ClientData clientData, Tcl_Interp *interp,
	    ObjectContext *context, int objc,
	    Tcl_Obj *const *objv);				/* 8 */
} VeskExtStubs;

/*
 * The stub record of a system that has the third table: the two specified
 * pointers, unchanged, then the third. Such a system also registers the
 * record's address as the interpreter's associated data under
 * VESK_EXT_STUBS_KEY, so that a client can tell it from a system whose
 * record ends after the two pointers without reading past that record.
 */

#define VESK_EXT_STUBS_KEY "tcl/prop88/extstubs"

typedef struct VeskExtStubRecord {
    VeskStubRecord specified;
    const VeskExtStubs *extStubs;
} VeskExtStubRecord;

/*
 * Client side, in the stub library: as Vesk_InitStubs, and also binds the
 * third table, failing with a message that says so when the loaded system
 * has none. Vesk_InitStubs binds it too when present, silently.
 */

extern const char *	Vesk_InitExtStubs(Tcl_Interp *interp,
			    const char *version, int exact);
extern const VeskExtStubs *veskExtStubsPtr;

#ifdef __cplusplus
}
#endif

/*
 * The functions of the third table are not exported by name: a client calls
 * them through the table, the library (BUILD_vesk) defines them.
 */

#if !defined(BUILD_vesk)
#define VeskGetObjectState	(veskExtStubsPtr->veskGetObjectState)
#define VeskObjectMixins	(veskExtStubsPtr->veskObjectMixins)
#define VeskClassSuperclasses	(veskExtStubsPtr->veskClassSuperclasses)
#define VeskClassMixins		(veskExtStubsPtr->veskClassMixins)
#define VeskSetClassConstructHook \
	(veskExtStubsPtr->veskSetClassConstructHook)
#define VeskDescribeCallChain	(veskExtStubsPtr->veskDescribeCallChain)
#define VeskSetMethodTypeNRProc	(veskExtStubsPtr->veskSetMethodTypeNRProc)
#define VeskCallToCompletion	(veskExtStubsPtr->veskCallToCompletion)
#else
#define VESK_INTERNAL_EXT extern __attribute__((visibility("hidden")))
#ifdef __cplusplus
extern "C" {
#endif
VESK_INTERNAL_EXT void	VeskGetObjectState(Tcl_Interp *interp, Object *oPtr,
			    VeskObjectState *statePtr);
VESK_INTERNAL_EXT Class *const *VeskObjectMixins(Object *oPtr, int *countPtr);
VESK_INTERNAL_EXT Class *const *VeskClassSuperclasses(Class *clsPtr,
			    int *countPtr);
VESK_INTERNAL_EXT Class *const *VeskClassMixins(Class *clsPtr, int *countPtr);
VESK_INTERNAL_EXT void	VeskSetClassConstructHook(Tcl_Interp *interp,
			    Class *clsPtr, const VeskConstructHook *hookPtr);
VESK_INTERNAL_EXT Tcl_Obj *VeskDescribeCallChain(Tcl_Interp *interp,
			    Object *oPtr, Class *clsPtr, Tcl_Obj *nameObj,
			    int isPrivate);
VESK_INTERNAL_EXT void	VeskSetMethodTypeNRProc(Tcl_Interp *interp,
			    const MethodType *typePtr,
			    VeskMethodCallProc *nrProc);
VESK_INTERNAL_EXT int	VeskCallToCompletion(VeskMethodCallProc *nrProc,
			    ClientData clientData, Tcl_Interp *interp,
			    ObjectContext *context, int objc,
			    Tcl_Obj *const *objv);
#ifdef __cplusplus
}
#endif
#endif /* BUILD_vesk */

#endif /* VESK_EXT_H */
