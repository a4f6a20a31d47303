/*
 * veskInt.h --
 *
 *	Interface for extensions that extend the object system itself: the
 *	procedure-method record with its hooks and the functions of the
 *	internal stub table. Requires Tcl's internal declarations (the Proc
 *	record), so a client including it must also include tclInt.h.
 */

#ifndef VESK_INT_H
#define VESK_INT_H

#include "vesk.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct Proc Proc;

/*
 * Run the body of a procedural method in the namespace of the method's
 * declarer instead of the called object's.
 */

#define PM_DECLARER_NAMESPACE 0x80

typedef void (VeskHookDataDeleteProc)(ClientData hookData);
typedef ClientData (VeskHookDataCloneProc)(ClientData hookData);
typedef void (VeskErrorLineProc)(Tcl_Interp *interp, Tcl_Obj *nameObj);
typedef int (VeskBeforeBodyProc)(ClientData hookData, Tcl_Interp *interp,
	ObjectContext *context, Tcl_CallFrame *framePtr, int *finishedPtr);
typedef int (VeskAfterBodyProc)(ClientData hookData, Tcl_Interp *interp,
	ObjectContext *context, Tcl_Namespace *nsPtr, int result);
typedef Tcl_Obj *(VeskFrameInfoProc)(ClientData clientData);

/*
 * The clientData of every procedural method. A native creator receives it
 * through the last argument of VeskNewProcMethod/VeskNewProcClassMethod and
 * may set the hooks.
 */

typedef struct ProcMethod {
    int version;
    Proc *procPtr;
    int flags;
    ClientData hookData;
    VeskHookDataDeleteProc *hookDataDeleteProc;
    VeskHookDataCloneProc *hookDataCloneProc;
    VeskErrorLineProc *errorLineProc;
    VeskBeforeBodyProc *beforeBodyProc;
    VeskAfterBodyProc *afterBodyProc;
    VeskFrameInfoProc *frameInfoProc;
} ProcMethod;

VESK_EXTERN Object *	VeskGetDefineCmdContext(Tcl_Interp *interp);
VESK_EXTERN Method *	VeskMakeProcObjectMethod(Tcl_Interp *interp,
			    Object *oPtr, int flags, Tcl_Obj *nameObj,
			    Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
			    const MethodType *typePtr, ClientData clientData,
			    Proc **procPtrPtr);
VESK_EXTERN Method *	VeskMakeProcClassMethod(Tcl_Interp *interp,
			    Class *clsPtr, int flags, Tcl_Obj *nameObj,
			    const char *procName, Tcl_Obj *argsObj,
			    Tcl_Obj *bodyObj, const MethodType *typePtr,
			    ClientData clientData, Proc **procPtrPtr);
VESK_EXTERN Method *	VeskNewProcMethod(Tcl_Interp *interp, Object *oPtr,
			    int flags, Tcl_Obj *nameObj, Tcl_Obj *argsObj,
			    Tcl_Obj *bodyObj, ProcMethod **pmPtrPtr);
VESK_EXTERN Method *	VeskNewProcClassMethod(Tcl_Interp *interp,
			    Class *clsPtr, int flags, Tcl_Obj *nameObj,
			    Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
			    ProcMethod **pmPtrPtr);
VESK_EXTERN int		VeskObjectCmdCore(Object *oPtr, Tcl_Interp *interp,
			    int objc, Tcl_Obj *const *objv, int flags,
			    Tcl_HashTable *cachePtr, Class *startCls);
VESK_EXTERN int		VeskIsReachable(Class *targetPtr, Class *startPtr);

/*
 * The internal stub table: the common header, the seven functions above in
 * this order, and a NULL word that ends it.
 */

typedef struct VeskIntStubs {
    VeskStubHeader header;
    Object *(*veskGetDefineCmdContext)(Tcl_Interp *interp);	/* 1 */
    Method *(*veskMakeProcObjectMethod)(Tcl_Interp *interp,
	    Object *oPtr, int flags, Tcl_Obj *nameObj, Tcl_Obj *argsObj,
	    Tcl_Obj *bodyObj, const MethodType *typePtr,
	    ClientData clientData, Proc **procPtrPtr);		/* 2 */
    Method *(*veskMakeProcClassMethod)(Tcl_Interp *interp,
	    Class *clsPtr, int flags, Tcl_Obj *nameObj,
	    const char *procName, Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
	    const MethodType *typePtr, ClientData clientData,
	    Proc **procPtrPtr);					/* 3 */
    Method *(*veskNewProcMethod)(Tcl_Interp *interp, Object *oPtr,
	    int flags, Tcl_Obj *nameObj, Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
	    ProcMethod **pmPtrPtr);				/* 4 */
    Method *(*veskNewProcClassMethod)(Tcl_Interp *interp, Class *clsPtr,
	    int flags, Tcl_Obj *nameObj, Tcl_Obj *argsObj, Tcl_Obj *bodyObj,
	    ProcMethod **pmPtrPtr);				/* 5 */
    int (*veskObjectCmdCore)(Object *oPtr, Tcl_Interp *interp, int objc,
	    Tcl_Obj *const *objv, int flags, Tcl_HashTable *cachePtr,
	    Class *startCls);					/* 6 */
    int (*veskIsReachable)(Class *targetPtr, Class *startPtr);	/* 7 */
    void (*reserved)(void);	/* NULL: the end of the table. */
} VeskIntStubs;

/*
 * Set by Vesk_InitStubs together with veskStubsPtr.
 */

extern const VeskIntStubs *veskIntStubsPtr;

#ifdef __cplusplus
}
#endif

#if defined(USE_VESK_STUBS)

#define VeskGetDefineCmdContext	(veskIntStubsPtr->veskGetDefineCmdContext)
#define VeskMakeProcObjectMethod \
	(veskIntStubsPtr->veskMakeProcObjectMethod)
#define VeskMakeProcClassMethod	(veskIntStubsPtr->veskMakeProcClassMethod)
#define VeskNewProcMethod	(veskIntStubsPtr->veskNewProcMethod)
#define VeskNewProcClassMethod	(veskIntStubsPtr->veskNewProcClassMethod)
#define VeskObjectCmdCore	(veskIntStubsPtr->veskObjectCmdCore)
#define VeskIsReachable		(veskIntStubsPtr->veskIsReachable)

#endif /* USE_VESK_STUBS */

#endif /* VESK_INT_H */
