/*
 * method.cpp --
 *
 *	Method records: creation and in-place redefinition of per-object and
 *	class methods, the owner's release of a record and its deferred final
 *	free, the core-method type that runs one row of a static table of
 *	built-in methods, and the exported read-only accessors of a record.
 */

#include "veskPrivate.h"

/*
 * Runs a built-in method on the non-recursive engine: the record's client
 * data is its table row, but the row's implementation always receives null
 * client data. A row that runs on the engine may leave callbacks behind; any
 * other runs to completion.
 */

int
NRInvokeCoreMethod(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    const CoreMethodEntry *entryPtr = (const CoreMethodEntry *) clientData;

    return entryPtr->proc(NULL, interp, context, objc, objv);
}

/*
 * The type's callProc, for native callers: a row that runs on the engine
 * runs to completion in a nested trampoline.
 */

static int
CoreMethodCall(ClientData clientData, Tcl_Interp *interp,
	ObjectContext *context, int objc, Tcl_Obj *const *objv)
{
    const CoreMethodEntry *entryPtr = (const CoreMethodEntry *) clientData;

    if (entryPtr->onEngine) {
	return VeskCallToCompletion(NRInvokeCoreMethod, clientData, interp,
		context, objc, objv);
    }
    return entryPtr->proc(NULL, interp, context, objc, objv);
}

/*
 * The rows are static and shared by every method made from them and by every
 * copy of those methods, so the type neither deletes nor clones them.
 */

const MethodType coreMethodType = {
    1, "core method", CoreMethodCall, NULL, NULL
};

/*
 * Gives the record's implementation data to its type's delete procedure,
 * when it has a type and the type has one.
 */

static void
DeleteMethodData(Method *mPtr)
{
    if (mPtr->type != NULL && mPtr->type->deleteProc != NULL) {
	mPtr->type->deleteProc(mPtr->clientData);
    }
}

/*
 * The implementation data of a procedural method that was redefined while
 * a run held the record: a body of the old definition may still be
 * running, and its frame shares the old procedure. Such data is deleted
 * once no run holds the record any more (LetGoRecord, while its owner still
 * has it), or at its final free. Every other type's old data is deleted at
 * once.
 */

typedef struct RetiredData {
    ClientData clientData;
    struct RetiredData *nextPtr;
} RetiredData;

static void
RetireMethodData(Method *mPtr)
{
    RetiredData *rdPtr = (RetiredData *) VeskAlloc(sizeof(RetiredData));

    rdPtr->clientData = mPtr->clientData;
    rdPtr->nextPtr = mPtr->retiredPtr;
    mPtr->retiredPtr = rdPtr;
}

void
VeskDeleteRetiredData(Method *mPtr)
{
    while (mPtr->retiredPtr != NULL) {
	RetiredData *rdPtr = mPtr->retiredPtr;

	mPtr->retiredPtr = rdPtr->nextPtr;
	procedureMethodType.deleteProc(rdPtr->clientData);
	VeskFree(rdPtr);
    }
}

/*
 * The final free, once nobody holds the record.
 */

void
FreeMethodRecord(char *blockPtr)
{
    Method *mPtr = (Method *) blockPtr;

    VeskDeleteRetiredData(mPtr);
    DeleteMethodData(mPtr);
    if (mPtr->name != NULL) {
	Tcl_DecrRefCount(mPtr->name);
    }
    VeskFree(mPtr);
}

Method *
VeskMethodRecord(Tcl_HashTable *tablePtr, Tcl_Obj *nameObj, int *isNewPtr)
{
    Tcl_HashEntry *hPtr = NULL;

    if (nameObj != NULL) {
	hPtr = Tcl_CreateHashEntry(tablePtr, (char *) nameObj, isNewPtr);
	if (!*isNewPtr) {
	    return (Method *) Tcl_GetHashValue(hPtr);
	}
    }
    *isNewPtr = 1;

    Method *mPtr = VeskAllocRecord(Method);

    mPtr->refCount = 1;
    if (hPtr != NULL) {
	mPtr->name = (Tcl_Obj *) Tcl_GetHashKey(tablePtr, hPtr);
	Tcl_IncrRefCount(mPtr->name);
	Tcl_SetHashValue(hPtr, mPtr);
    }
    return mPtr;
}

/*
 * Creates or redefines the record filed under nameObj in tablePtr and gives
 * it its new implementation and visibility (the METHOD_PUBLIC and
 * METHOD_PRIVATE bits of flags; others are ignored); the caller sets the
 * declarer and advances the epoch. A null name gives a record filed nowhere. A redefined
 * record keeps its identity and its name: call chains and running
 * invocations that hold it stay valid, but its old data is deleted at once,
 * except the procedure of a procedural method that a run holds.
 */

static Method *
DefineMethodRecord(Tcl_HashTable *tablePtr, Tcl_Obj *nameObj, int flags,
	const MethodType *typePtr, ClientData clientData)
{
    int isNew;
    Method *mPtr = VeskMethodRecord(tablePtr, nameObj, &isNew);

    if (!isNew) {
	if (mPtr->type == &procedureMethodType && mPtr->refCount > 1) {
	    RetireMethodData(mPtr);
	} else {
	    DeleteMethodData(mPtr);
	}
    }
    mPtr->type = typePtr;
    mPtr->clientData = clientData;
    mPtr->flags = flags & (METHOD_PUBLIC | METHOD_PRIVATE);
    return mPtr;
}

/*
 * Most objects never get a method of their own, so each starts with the one
 * empty, read-only table shared by all of them, and gets a table of its own
 * when its first method is defined.
 */

Tcl_HashTable *
EmptyMethodTable(void)
{
    static Tcl_HashTable *const emptyPtr = [] {
	static Tcl_HashTable table;

	Tcl_InitObjHashTable(&table);
	return &table;
    }();

    assert(emptyPtr->numEntries == 0);
    return emptyPtr;
}

Tcl_HashTable *
ObjectMethodTable(Object *oPtr)
{
    if (oPtr->methods == EmptyMethodTable()) {
	oPtr->methods = (Tcl_HashTable *) VeskAlloc(sizeof(Tcl_HashTable));
	Tcl_InitObjHashTable(oPtr->methods);
    }
    return oPtr->methods;
}

Method *
Tcl_NewMethod(Tcl_Interp *, Object *oPtr, Tcl_Obj *nameObj, int flags,
	const MethodType *typePtr, ClientData clientData)
{
    Method *mPtr = DefineMethodRecord(ObjectMethodTable(oPtr), nameObj, flags,
	    typePtr, clientData);

    mPtr->declaringObject = oPtr;
    mPtr->declaringClass = NULL;
    AdvanceObjectEpoch(oPtr);
    return mPtr;
}

Method *
Tcl_NewClassMethod(Tcl_Interp *interp, Class *clsPtr, Tcl_Obj *nameObj,
	int flags, const MethodType *typePtr, ClientData clientData)
{
    Method *mPtr = DefineMethodRecord(&clsPtr->methods, nameObj, flags,
	    typePtr, clientData);

    mPtr->declaringObject = NULL;
    mPtr->declaringClass = clsPtr;

    /*
     * A class method can change the call chain of any object.
     */

    GetFoundation(interp)->epoch++;
    return mPtr;
}

void
VeskReleaseMethod(Method *mPtr)
{
    if (mPtr != NULL) {
	mPtr->flags |= METHOD_RELEASED;
	LetGoRecord(mPtr);
    }
}

void
VeskAddCoreMethod(Tcl_Interp *interp, Class *clsPtr,
	const CoreMethodEntry *entryPtr)
{
    Tcl_Obj *nameObj = Tcl_NewStringObj(entryPtr->name, -1);

    Tcl_IncrRefCount(nameObj);
    Tcl_NewClassMethod(interp, clsPtr, nameObj,
	    entryPtr->isPublic ? METHOD_PUBLIC : 0,
	    &coreMethodType, (ClientData) entryPtr);
    Tcl_DecrRefCount(nameObj);
}

/*
 * The accessors read the record and change nothing.
 */

Object *
Tcl_MethodDeclarerObject(Method *mPtr)
{
    return mPtr->declaringObject;
}

Class *
Tcl_MethodDeclarerClass(Method *mPtr)
{
    return mPtr->declaringClass;
}

Tcl_Obj *
Tcl_MethodName(Method *mPtr)
{
    return mPtr->name;
}

int
Tcl_MethodIsType(Method *mPtr, const MethodType *typePtr,
	ClientData *clientDataPtr)
{
    if (mPtr->type != typePtr) {
	return 0;
    }
    if (clientDataPtr != NULL) {
	*clientDataPtr = mPtr->clientData;
    }
    return 1;
}

int
Tcl_MethodIsPublic(Method *mPtr)
{
    return (mPtr->flags & METHOD_PUBLIC) ? 1 : 0;
}
