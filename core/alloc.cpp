/*
 * alloc.cpp --
 *
 *	Object allocation (namespace, public command with its delete callback,
 *	"my" command), turning an object into a class, the object's name as a
 *	value that follows the command, the lookup from a command name to an
 *	object, reachability on the class graph, and the small exported
 *	accessors.
 */

#include "veskPrivate.h"

/*
 * Creates a namespace owned by oPtr; on failure the interpreter result is
 * cleared, since a failed request is silently replaced by a generated name.
 */

static Tcl_Namespace *
CreateObjectNamespace(Tcl_Interp *interp, const char *nsName, Object *oPtr)
{
    Tcl_Namespace *nsPtr = Tcl_CreateNamespace(interp, nsName, oPtr,
	    ObjectNamespaceGone);
    if (nsPtr == NULL) {
	Tcl_ResetResult(interp);
    }
    return nsPtr;
}

/*
 * The namespace path of an object's namespace: ::ka::Helpers (where next and
 * self are), and for a class also ::ka. A namespace that a script has
 * deleted is left out.
 */

static void
SetObjectPath(Foundation *fPtr, Tcl_Namespace *nsPtr, int isClass)
{
    Tcl_Namespace *path[2];
    int length = 0;

    path[length] = LiveSystemNamespace(fPtr->helpersNamespace);
    if (path[length] != NULL) {
	length++;
    }
    if (isClass) {
	path[length] = LiveSystemNamespace(fPtr->kaNamespace);
	if (path[length] != NULL) {
	    length++;
	}
    }
    TclSetNsPath((Namespace *) nsPtr, length, path);
}

/*
 * The delete callback of "my": the object's teardown deletes a "my" that a
 * script renamed out of the namespace, and must know whether it still
 * exists. The record is still allocated here, since the teardown deletes
 * the command before the record can be freed.
 */

static void
MyCommandDeleted(ClientData clientData)
{
    ((Object *) clientData)->myCommand = NULL;
}

Object *
MakeObject(Tcl_Interp *interp, const char *cmdName, const char *nsName)
{
    Foundation *fPtr = GetFoundation(interp);
    Object *oPtr = VeskAllocRecord(Object);

    oPtr->refCount = 1;
    Tcl_Namespace *nsPtr = NULL;

    if (nsName != NULL) {
	nsPtr = CreateObjectNamespace(interp, nsName, oPtr);
	if (nsPtr != NULL) {
	    fPtr->objectCounter++;
	}
    }
    while (nsPtr == NULL) {
	/*
	 * "::ka::Obj" and the counter in decimal (TclFormatInt is much
	 * cheaper than a formatted print).
	 */

	char generated[9 + TCL_INTEGER_SPACE] = "::ka::Obj";

	fPtr->objectCounter++;
	TclFormatInt(generated + 9, fPtr->objectCounter);
	nsPtr = CreateObjectNamespace(interp, generated, oPtr);
    }
    oPtr->namespacePtr = nsPtr;
    oPtr->serial = fPtr->objectCounter;

    SetObjectPath(fPtr, nsPtr, 0);

    oPtr->selfClass = fPtr->objectClass;
    oPtr->methods = EmptyMethodTable();

    Tcl_DString buffer;
    Tcl_DStringInit(&buffer);
    if (cmdName == NULL) {
	Tcl_DStringAppend(&buffer, nsPtr->fullName, -1);
    } else if (cmdName[0] == ':' && cmdName[1] == ':') {
	Tcl_DStringAppend(&buffer, cmdName, -1);
    } else {
	/*
	 * In the global namespace this gives a name with four leading colons,
	 * which Tcl reads as global.
	 */

	Tcl_DStringAppend(&buffer, Tcl_GetCurrentNamespace(interp)->fullName,
		-1);
	Tcl_DStringAppend(&buffer, "::", 2);
	Tcl_DStringAppend(&buffer, cmdName, -1);
    }
    /*
     * The command's delete callback, not a command trace, starts the
     * teardown: Tcl runs it after every delete trace, as it would run the
     * command's oldest trace, and a trace record of this system's on the
     * command could be freed under Tcl's walk of the traces when a script's
     * own trace destroys the object (during a rename, or an execution
     * trace) and still be followed. Names are checked against the command
     * when they are asked for, so no rename trace is needed either.
     */

    oPtr->command = Tcl_NRCreateCommand(interp, Tcl_DStringValue(&buffer),
	    PublicObjectCmd, PublicObjectNRCmd, oPtr, ObjectCommandDeleted);

    /*
     * A generated name, or a fully qualified one as the object system makes
     * them, is the command's name as Tcl gives it back, so the object's name
     * value can be made from it at once (ObjectNameValue checks it against
     * the command at every use all the same).
     */

    if (cmdName == NULL || (cmdName[0] == ':' && cmdName[1] == ':')) {
	oPtr->cachedName = Tcl_NewStringObj(Tcl_DStringValue(&buffer),
		Tcl_DStringLength(&buffer));
	Tcl_IncrRefCount(oPtr->cachedName);
    }

    Tcl_DStringSetLength(&buffer, 0);
    Tcl_DStringAppend(&buffer, nsPtr->fullName, -1);
    Tcl_DStringAppend(&buffer, "::my", 4);
    oPtr->myCommand = Tcl_NRCreateCommand(interp, Tcl_DStringValue(&buffer),
	    PrivateObjectCmd, PrivateObjectNRCmd, oPtr, MyCommandDeleted);
    Tcl_DStringFree(&buffer);
    return oPtr;
}

Class *
MakeClass(Tcl_Interp *interp, Object *oPtr, Foundation *fPtr)
{
    Class *clsPtr = VeskAllocRecord(Class);

    clsPtr->refCount = 1;

    if (oPtr == NULL) {
	oPtr = MakeObject(interp, NULL, NULL);
    }
    clsPtr->object = oPtr;
    oPtr->selfClass = fPtr->classClass;

    SetObjectPath(fPtr, oPtr->namespacePtr, 1);
    oPtr->asClass = clsPtr;

    clsPtr->superclasses = NewClassArray(1);
    clsPtr->superclasses[0] = fPtr->objectClass;
    clsPtr->numSuperclasses = 1;
    clsPtr->ancestorsEpoch = fPtr->epoch - 1;
    clsPtr->wayHooksEpoch = fPtr->epoch - 1;
    Tcl_InitObjHashTable(&clsPtr->methods);
    return clsPtr;
}

/*
 * Whether the cached name still is what Tcl_GetCommandFullName gives for the
 * command: its namespace's name, the separator outside the global
 * namespace, and the command's own key. A rename, or hiding and exposing
 * the command (which fire no trace), changes one of these.
 */

static int
CachedNameIsCurrent(Tcl_Interp *interp, Object *oPtr)
{
    Command *cmdPtr = (Command *) oPtr->command;
    const char *cached = TclGetString(oPtr->cachedName);

    if (cmdPtr->hPtr == NULL || cmdPtr->nsPtr == NULL) {
	return 0;
    }

    size_t length = strlen(cmdPtr->nsPtr->fullName);

    if (strncmp(cached, cmdPtr->nsPtr->fullName, length) != 0) {
	return 0;
    }
    cached += length;
    if ((Tcl_Namespace *) cmdPtr->nsPtr != Tcl_GetGlobalNamespace(interp)) {
	if (cached[0] != ':' || cached[1] != ':') {
	    return 0;
	}
	cached += 2;
    }
    return strcmp(cached, (const char *) Tcl_GetHashKey(cmdPtr->hPtr->tablePtr,
	    cmdPtr->hPtr)) == 0;
}

/*
 * The object's fully qualified name, following its command. Once the
 * object is dying the name is frozen: the command's token may be gone.
 */

Tcl_Obj *
ObjectNameValue(Tcl_Interp *interp, Object *oPtr)
{
    if (oPtr->cachedName != NULL && !(oPtr->flags & OBJ_DYING)
	    && !CachedNameIsCurrent(interp, oPtr)) {
	Tcl_DecrRefCount(oPtr->cachedName);
	oPtr->cachedName = NULL;
    }
    if (oPtr->cachedName == NULL) {
	Tcl_Obj *nameObj = Tcl_NewObj();

	Tcl_GetCommandFullName(interp, oPtr->command, nameObj);
	Tcl_IncrRefCount(nameObj);
	oPtr->cachedName = nameObj;
    }
    return oPtr->cachedName;
}

/*
 * The record of an object's rarely used parts, made at the first use of one
 * of them; the final free frees it.
 */

ObjectExtras *
ObjectExtrasOf(Object *oPtr)
{
    if (oPtr->extrasPtr == NULL) {
	oPtr->extrasPtr = VeskAllocRecord(ObjectExtras);
    }
    return oPtr->extrasPtr;
}

/*
 * The object's namespace, for code that runs in it or looks into it; NULL
 * with a message once the namespace is gone (its callback has run, and a
 * held record no longer names it), which native methods that destroyed
 * their object may still reach by continuing the chain.
 */

Tcl_Namespace *
LiveObjectNamespace(Tcl_Interp *interp, Object *oPtr)
{
    if (oPtr->namespacePtr == NULL) {
	Tcl_AppendResult(interp, "the object's namespace has been deleted",
		NULL);
	Tcl_SetErrorCode(interp, "VESK", "DELETED", "NAMESPACE", NULL);
    }
    return oPtr->namespacePtr;
}

Object *
Tcl_GetObjectFromObj(Tcl_Interp *interp, Tcl_Obj *objPtr)
{
    Command *cmdPtr = (Command *) Tcl_GetCommandFromObj(interp, objPtr);

    if (cmdPtr != NULL && cmdPtr->objProc == PublicObjectCmd) {
	return (Object *) cmdPtr->objClientData;
    }
    Tcl_AppendResult(interp, TclGetString(objPtr),
	    " does not refer to an object", NULL);
    Tcl_SetErrorCode(interp, "VESK", "LOOKUP", "OBJECT", TclGetString(objPtr),
	    NULL);
    return NULL;
}

int
VeskIsReachable(Class *targetPtr, Class *startPtr)
{
    while (startPtr != targetPtr) {
	if (startPtr->numSuperclasses != 1 || startPtr->numMixins != 0) {
	    for (int i = 0; i < startPtr->numSuperclasses; i++) {
		if (VeskIsReachable(targetPtr, startPtr->superclasses[i])) {
		    return 1;
		}
	    }
	    for (int i = 0; i < startPtr->numMixins; i++) {
		if (VeskIsReachable(targetPtr, startPtr->mixins[i])) {
		    return 1;
		}
	    }
	    return 0;
	}
	startPtr = startPtr->superclasses[0];
    }
    return 1;
}

/*
 * The accessors read one field and do nothing else.
 */

Tcl_Namespace *
Tcl_GetObjectNamespace(Object *oPtr)
{
    return oPtr->namespacePtr;
}

Object *
Tcl_GetClassAsObject(Class *clsPtr)
{
    return clsPtr->object;
}

Tcl_Command
Tcl_GetObjectCommand(Object *oPtr)
{
    return oPtr->command;
}

Class *
Tcl_GetObjectAsClass(Object *oPtr)
{
    return oPtr->asClass;
}

int
Tcl_ObjectDeleted(Object *oPtr)
{
    return (oPtr->flags & OBJ_DYING) ? 1 : 0;
}
