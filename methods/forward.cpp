/*
 * forward.cpp --
 *
 *	Forwarded methods: a method holds a non-empty list of words, the
 *	prefix, and a call runs the command made of the prefix followed by the
 *	method's own arguments. Creation, the call with its word rewriting
 *	(which also tells Tcl's ensemble-rewrite record which words the caller
 *	wrote), and the delete and clone operations of forwardMethodType.
 */

#include "methodOwner.h"

/*
 * The clientData of every forwarded method.
 */

typedef struct ForwardData {
    Tcl_Obj *prefix;		/* Command word and leading arguments; one
				 * reference. Never modified. */
} ForwardData;

static int	InvokeForwardMethod(ClientData clientData,
		    Tcl_Interp *interp, ObjectContext *context, int objc,
		    Tcl_Obj *const *objv);
static void	DeleteForwardMethod(ClientData clientData);
static int	CloneForwardMethod(ClientData clientData,
		    ClientData *newClientData);

const MethodType forwardMethodType = {
    1, "forward", InvokeForwardMethod, DeleteForwardMethod,
    CloneForwardMethod
};

/*
 * Checks the prefix and wraps it in a new ForwardData holding a reference
 * to it; NULL with a message when the prefix is not a non-empty list.
 */

static ForwardData *
NewForwardData(Tcl_Interp *interp, Tcl_Obj *prefixObj)
{
    int numWords;

    if (Tcl_ListObjLength(interp, prefixObj, &numWords) != TCL_OK) {
	return NULL;
    }
    if (numWords < 1) {
	Tcl_AppendResult(interp, "method forward prefix must be non-empty",
		NULL);
	Tcl_SetErrorCode(interp, "VESK", "DEFINE", "PREFIX", NULL);
	return NULL;
    }

    ForwardData *fwdPtr = VeskAllocRecord(ForwardData);

    fwdPtr->prefix = prefixObj;
    Tcl_IncrRefCount(prefixObj);
    return fwdPtr;
}

/*
 * Makes a forwarded method of an object or a class (the owner).
 */

template <typename Owner>
static Method *
NewForwardMethod(Tcl_Interp *interp, Owner *ownerPtr, int flags,
	Tcl_Obj *nameObj, Tcl_Obj *prefixObj)
{
    ForwardData *fwdPtr = NewForwardData(interp, prefixObj);

    if (fwdPtr == NULL) {
	return NULL;
    }
    return NewOwnedMethod(interp, ownerPtr, nameObj, flags,
	    &forwardMethodType, fwdPtr);
}

Method *
VeskNewForwardMethod(Tcl_Interp *interp, Object *oPtr, int flags,
	Tcl_Obj *nameObj, Tcl_Obj *prefixObj)
{
    return NewForwardMethod(interp, oPtr, flags, nameObj, prefixObj);
}

Method *
VeskNewForwardClassMethod(Tcl_Interp *interp, Class *clsPtr, int flags,
	Tcl_Obj *nameObj, Tcl_Obj *prefixObj)
{
    return NewForwardMethod(interp, clsPtr, flags, nameObj, prefixObj);
}

Tcl_Obj *
VeskMethodForwardPrefix(Method *mPtr)
{
    if (mPtr->type != &forwardMethodType) {
	return NULL;
    }
    return ((ForwardData *) mPtr->clientData)->prefix;
}

static Tcl_Obj **
VeskRewriteArgs(Tcl_Interp *interp, int objc, Tcl_Obj *const *objv,
	int toRewrite, int rewriteLength, Tcl_Obj *const *rewriteObjs,
	int *lengthPtr)
{
    Interp *iPtr = (Interp *) interp;
    int length = rewriteLength + objc - toRewrite;
    Tcl_Obj **argObjs = (Tcl_Obj **)
	    VeskAlloc(sizeof(Tcl_Obj *) * (length > 0 ? length : 1));

    /*
     * The array borrows the words: no references are taken.
     */

    memcpy(argObjs, rewriteObjs, sizeof(Tcl_Obj *) * rewriteLength);
    if (objc > toRewrite) {
	memcpy(argObjs + rewriteLength, objv + toRewrite,
		sizeof(Tcl_Obj *) * (objc - toRewrite));
    }

    /*
     * Tcl_WrongNumArgs reads this record to show the words the caller wrote
     * (objv up to toRewrite) in place of the inserted prefix. When a rewrite
     * is already under way, its inserted words are what this call replaces.
     */

    if (iPtr->ensembleRewrite.sourceObjs == NULL) {
	iPtr->ensembleRewrite.sourceObjs = objv;
	iPtr->ensembleRewrite.numRemovedObjs = toRewrite;
	iPtr->ensembleRewrite.numInsertedObjs = rewriteLength;
    } else {
	int numInserted = iPtr->ensembleRewrite.numInsertedObjs;

	if (numInserted < toRewrite) {
	    iPtr->ensembleRewrite.numRemovedObjs += toRewrite - numInserted;
	    iPtr->ensembleRewrite.numInsertedObjs =
		    numInserted + rewriteLength - 1;
	} else {
	    iPtr->ensembleRewrite.numInsertedObjs =
		    numInserted - toRewrite + rewriteLength;
	}
    }

    *lengthPtr = length;
    return argObjs;
}

static Tcl_NRPostProc FinishForward;

int
NRInvokeForwardMethod(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    Interp *iPtr = (Interp *) interp;
    ForwardData *fwdPtr = (ForwardData *) clientData;
    int skip = context->skip;
    int numPrefix, length;
    Tcl_Obj **prefixObjs;

    /*
     * Under unknown handling the method name becomes the first argument
     * after the prefix.
     */

    if (context->flags & CHAIN_UNKNOWN) {
	skip--;
    }

    /*
     * The forwarded command may redefine or delete this very forward, which
     * drops the record's reference to the prefix; the word array points at
     * the prefix's elements, so the call keeps the prefix alive itself until
     * the command has returned.
     */

    Tcl_Obj *prefixObj = fwdPtr->prefix;

    Tcl_IncrRefCount(prefixObj);
    Tcl_ListObjGetElements(NULL, prefixObj, &numPrefix, &prefixObjs);

    /*
     * A call that starts the ensemble rewrite clears it again on return, as
     * Tcl's ensembles do, so that a later, unrelated wrong-number-of-
     * arguments message is not shown with this call's words.
     */

    bool startsRewrite = (iPtr->ensembleRewrite.sourceObjs == NULL);
    Tcl_Obj **argObjs = VeskRewriteArgs(interp, objc, objv, skip, numPrefix,
	    prefixObjs, &length);

    Tcl_NRAddCallback(interp, FinishForward, prefixObj, argObjs,
	    INT2PTR(startsRewrite), NULL);
    return Tcl_NREvalObjv(interp, length, argObjs, TCL_EVAL_INVOKE);
}

static int
FinishForward(ClientData data[], Tcl_Interp *interp, int result)
{
    Interp *iPtr = (Interp *) interp;

    if (data[2] != NULL) {
	iPtr->ensembleRewrite.sourceObjs = NULL;
	iPtr->ensembleRewrite.numRemovedObjs = 0;
	iPtr->ensembleRewrite.numInsertedObjs = 0;
    }
    VeskFree(data[1]);
    Tcl_DecrRefCount((Tcl_Obj *) data[0]);
    return result;
}

/*
 * The type's callProc, for native callers: the same call, run to completion
 * in a nested trampoline.
 */

static int
InvokeForwardMethod(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    return VeskCallToCompletion(NRInvokeForwardMethod, clientData, interp,
	    context, objc, objv);
}

static void
DeleteForwardMethod(ClientData clientData)
{
    ForwardData *fwdPtr = (ForwardData *) clientData;

    Tcl_DecrRefCount(fwdPtr->prefix);
    VeskFree(fwdPtr);
}

static int
CloneForwardMethod(ClientData clientData, ClientData *newClientData)
{
    ForwardData *copyPtr = VeskAllocRecord(ForwardData);

    copyPtr->prefix = ((ForwardData *) clientData)->prefix;
    Tcl_IncrRefCount(copyPtr->prefix);
    *newClientData = copyPtr;
    return TCL_OK;
}
