/*
 * vesktally.c --
 *
 *	Vesktally, an example client extension of the Vesk object system. It
 *	is built the way any third-party extension would be: it includes only
 *	tcl.h and vesk.h, is compiled with USE_TCL_STUBS and USE_VESK_STUBS,
 *	and links Tcl's stub library and the Vesk client stub library, never
 *	libtcl or the Vesk library itself. Everything it calls in the object
 *	system goes through the stub table that Vesk_InitStubs binds.
 *
 *	It provides the package "Vesktally" with these commands:
 *
 *	tally::make className ?objName? ?arg ...?
 *		Makes an instance with Tcl_NewObjectInstance; the arguments go
 *		to the constructor. An empty objName asks for a generated name.
 *	tally::method ?-class? target methodName
 *		Gives target (or the class target) a method of the native type
 *		"tally", whose client data is a fresh counter. Each call counts,
 *		leaves the count as its result and continues to the next
 *		implementation with Tcl_ObjectContextInvokeNext, whose result
 *		replaces the count when there is one.
 *	tally::meta set|get|unset|reattach ?-class? kind target ?text?
 *		Attaches, reads or removes a note: metadata of one of four
 *		kinds on an object (or, with -class, on a class). The kinds
 *		"note" and "twin" are described by two MetadataType records of
 *		identical contents; "pinned" has a cloneProc that declines
 *		every copy; "plain" has no cloneProc. reattach sets the value
 *		that is already attached once more.
 *	tally::log
 *		Returns, and forgets, the events seen since the last call:
 *		{new tally ID}, {clone tally OLD NEW}, {delete tally ID COUNT},
 *		{new KIND ID}, {clone KIND OLD NEW}, {refuse KIND ID} and
 *		{delete KIND ID}, where KIND is the name in the MetadataType.
 *	tally::live
 *		Returns a dictionary with the numbers of live counters
 *		("tallies") and live notes ("notes").
 */

#include <string.h>
#include <tcl.h>
#include <vesk.h>

#define TALLY_VERSION "0.1"

/*
 * The state of one interpreter's use of the package. The commands and every
 * counter and note hold a reference: the object system may release methods
 * and metadata while the interpreter is being deleted, after the commands
 * are gone, and their delete procedures still log here.
 */

typedef struct TallyState {
    int refCount;
    int nextId;			/* Identity of the next counter or note. */
    int liveTallies;
    int liveNotes;
    Tcl_Obj *log;		/* List of events not yet fetched. */
} TallyState;

/*
 * The client data of a tally method. A copy of the method gets a copy of
 * the counter that goes on from the source's count.
 */

typedef struct Counter {
    TallyState *statePtr;
    int id;
    int count;
} Counter;

/*
 * The value of a metadata kind. The kind's record is kept so that the log
 * can name it.
 */

typedef struct Note {
    TallyState *statePtr;
    const MetadataType *typePtr;
    int id;
    Tcl_Obj *text;
} Note;

static void
HoldState(
    TallyState *statePtr)
{
    statePtr->refCount++;
}

static void
ReleaseState(
    TallyState *statePtr)
{
    if (--statePtr->refCount == 0) {
	Tcl_DecrRefCount(statePtr->log);
	ckfree((char *) statePtr);
    }
}

/*
 * Appends one event to the log: a word and a kind name, then one or two
 * numbers (a negative second number is left out).
 */

static void
LogEvent(
    TallyState *statePtr,
    const char *event,
    const char *kind,
    int first,
    int second)
{
    Tcl_Obj *words[4];
    int count = 3;

    words[0] = Tcl_NewStringObj(event, -1);
    words[1] = Tcl_NewStringObj(kind, -1);
    words[2] = Tcl_NewIntObj(first);
    if (second >= 0) {
	words[count++] = Tcl_NewIntObj(second);
    }
    Tcl_ListObjAppendElement(NULL, statePtr->log,
	    Tcl_NewListObj(count, words));
}

/*
 * ----------------------------------------------------------------------
 * The method type "tally".
 * ----------------------------------------------------------------------
 */

static int		TallyCall(ClientData clientData, Tcl_Interp *interp,
			    ObjectContext *context, int objc,
			    Tcl_Obj *const *objv);
static void		TallyDelete(ClientData clientData);
static int		TallyClone(ClientData oldClientData,
			    ClientData *newClientData);

static const MethodType tallyMethodType = {
    1, "tally", TallyCall, TallyDelete, TallyClone
};

static Counter *
NewCounter(
    TallyState *statePtr,
    int count)
{
    Counter *cPtr = (Counter *) ckalloc(sizeof(Counter));

    HoldState(statePtr);
    cPtr->statePtr = statePtr;
    cPtr->id = statePtr->nextId++;
    cPtr->count = count;
    statePtr->liveTallies++;
    return cPtr;
}

/*
 * Counts the call, leaves the count as the result and goes on to the next
 * implementation with the same words and skip count, so that a procedural
 * method behind it sees the same arguments. At the end of the chain the
 * continuation leaves the result alone and the count stands.
 *
 * The counter is not touched after the continuation: the implementations
 * that run there may redefine or delete this method, and the object system
 * then releases its client data at once.
 */

static int
TallyCall(
    ClientData clientData,
    Tcl_Interp *interp,
    ObjectContext *context,
    int objc,
    Tcl_Obj *const *objv)
{
    Counter *cPtr = (Counter *) clientData;

    cPtr->count++;
    Tcl_SetObjResult(interp, Tcl_NewIntObj(cPtr->count));
    return Tcl_ObjectContextInvokeNext(interp, context, objc, objv,
	    Tcl_ObjectContextSkippedArgs(context));
}

static void
TallyDelete(
    ClientData clientData)
{
    Counter *cPtr = (Counter *) clientData;
    TallyState *statePtr = cPtr->statePtr;

    LogEvent(statePtr, "delete", tallyMethodType.name, cPtr->id, cPtr->count);
    statePtr->liveTallies--;
    ckfree((char *) cPtr);
    ReleaseState(statePtr);
}

static int
TallyClone(
    ClientData oldClientData,
    ClientData *newClientData)
{
    Counter *oldPtr = (Counter *) oldClientData;
    Counter *newPtr = NewCounter(oldPtr->statePtr, oldPtr->count);

    LogEvent(oldPtr->statePtr, "clone", tallyMethodType.name, oldPtr->id,
	    newPtr->id);
    *newClientData = newPtr;
    return TCL_OK;
}

/*
 * ----------------------------------------------------------------------
 * The metadata kinds. "note" and "twin" are deliberately identical records:
 * the object system keys metadata by the record's address, so they are two
 * kinds all the same.
 * ----------------------------------------------------------------------
 */

static void		NoteDelete(ClientData value);
static ClientData	NoteClone(ClientData value);
static ClientData	NoteRefuse(ClientData value);

static const MetadataType noteType = {1, "note", NoteDelete, NoteClone};
static const MetadataType twinType = {1, "note", NoteDelete, NoteClone};
static const MetadataType pinnedType = {1, "pinned", NoteDelete, NoteRefuse};
static const MetadataType plainType = {1, "plain", NoteDelete, NULL};

static const struct NoteKind {
    const char *name;
    const MetadataType *typePtr;
} noteKinds[] = {
    {"note", &noteType},
    {"twin", &twinType},
    {"pinned", &pinnedType},
    {"plain", &plainType},
    {NULL, NULL}
};

static Note *
NewNote(
    TallyState *statePtr,
    const MetadataType *typePtr,
    Tcl_Obj *text)
{
    Note *nPtr = (Note *) ckalloc(sizeof(Note));

    HoldState(statePtr);
    nPtr->statePtr = statePtr;
    nPtr->typePtr = typePtr;
    nPtr->id = statePtr->nextId++;
    nPtr->text = text;
    Tcl_IncrRefCount(text);
    statePtr->liveNotes++;
    return nPtr;
}

static void
NoteDelete(
    ClientData value)
{
    Note *nPtr = (Note *) value;
    TallyState *statePtr = nPtr->statePtr;

    LogEvent(statePtr, "delete", nPtr->typePtr->name, nPtr->id, -1);
    statePtr->liveNotes--;
    Tcl_DecrRefCount(nPtr->text);
    ckfree((char *) nPtr);
    ReleaseState(statePtr);
}

static ClientData
NoteClone(
    ClientData value)
{
    Note *oldPtr = (Note *) value;
    Note *newPtr = NewNote(oldPtr->statePtr, oldPtr->typePtr, oldPtr->text);

    LogEvent(oldPtr->statePtr, "clone", oldPtr->typePtr->name, oldPtr->id,
	    newPtr->id);
    return newPtr;
}

/*
 * A pinned note stays with its owner: a copy of the owner goes without.
 */

static ClientData
NoteRefuse(
    ClientData value)
{
    Note *nPtr = (Note *) value;

    LogEvent(nPtr->statePtr, "refuse", nPtr->typePtr->name, nPtr->id, -1);
    return NULL;
}

/*
 * ----------------------------------------------------------------------
 * Commands.
 * ----------------------------------------------------------------------
 */

/*
 * Resolves a class name to its class, with a message when the object named
 * is not a class.
 */

static Class *
GetClassFromObj(
    Tcl_Interp *interp,
    Tcl_Obj *nameObj)
{
    Object *oPtr = Tcl_GetObjectFromObj(interp, nameObj);
    Class *clsPtr;

    if (oPtr == NULL) {
	return NULL;
    }
    clsPtr = Tcl_GetObjectAsClass(oPtr);
    if (clsPtr == NULL) {
	Tcl_AppendResult(interp, "\"", Tcl_GetString(nameObj),
		"\" is not a class", NULL);
    }
    return clsPtr;
}

/*
 * Takes an optional leading "-class" word at objv[*indexPtr], moving the
 * index past it. Returns 1 when it was there.
 */

static int
TakeClassOption(
    int objc,
    Tcl_Obj *const *objv,
    int *indexPtr)
{
    if (*indexPtr < objc
	    && strcmp(Tcl_GetString(objv[*indexPtr]), "-class") == 0) {
	(*indexPtr)++;
	return 1;
    }
    return 0;
}

/*
 * tally::make className ?objName? ?arg ...?
 */

static int
MakeCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const *objv)
{
    Class *clsPtr;
    Object *oPtr;
    const char *name = NULL;
    Tcl_Obj *nameObj;
    int skip = 2;

    (void) clientData;
    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "className ?objName? ?arg ...?");
	return TCL_ERROR;
    }
    clsPtr = GetClassFromObj(interp, objv[1]);
    if (clsPtr == NULL) {
	return TCL_ERROR;
    }
    if (objc > 2) {
	skip = 3;
	if (Tcl_GetCharLength(objv[2]) > 0) {
	    name = Tcl_GetString(objv[2]);
	}
    }
    oPtr = Tcl_NewObjectInstance(interp, clsPtr, name, NULL, objc, objv,
	    skip);
    if (oPtr == NULL) {
	return TCL_ERROR;
    }
    nameObj = Tcl_NewObj();
    Tcl_GetCommandFullName(interp, Tcl_GetObjectCommand(oPtr), nameObj);
    Tcl_SetObjResult(interp, nameObj);
    return TCL_OK;
}

/*
 * tally::method ?-class? target methodName
 */

static int
MethodCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const *objv)
{
    TallyState *statePtr = (TallyState *) clientData;
    int i = 1, onClass = TakeClassOption(objc, objv, &i);
    Object *oPtr = NULL;
    Class *clsPtr = NULL;
    Counter *cPtr;

    if (objc - i != 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "?-class? target methodName");
	return TCL_ERROR;
    }
    if (onClass) {
	clsPtr = GetClassFromObj(interp, objv[i]);
	if (clsPtr == NULL) {
	    return TCL_ERROR;
	}
    } else {
	oPtr = Tcl_GetObjectFromObj(interp, objv[i]);
	if (oPtr == NULL) {
	    return TCL_ERROR;
	}
    }

    cPtr = NewCounter(statePtr, 0);
    LogEvent(statePtr, "new", tallyMethodType.name, cPtr->id, -1);
    if (onClass) {
	Tcl_NewClassMethod(interp, clsPtr, objv[i+1], 1, &tallyMethodType,
		cPtr);
    } else {
	Tcl_NewMethod(interp, oPtr, objv[i+1], 1, &tallyMethodType, cPtr);
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(cPtr->id));
    return TCL_OK;
}

/*
 * tally::meta set|get|unset|reattach ?-class? kind target ?text?
 */

static int
MetaCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const *objv)
{
    static const char *const ops[] = {
	"get", "reattach", "set", "unset", NULL
    };
    enum { OP_GET, OP_REATTACH, OP_SET, OP_UNSET };
    TallyState *statePtr = (TallyState *) clientData;
    int op, kind, onClass, i = 2;
    const MetadataType *typePtr;
    Object *oPtr = NULL;
    Class *clsPtr = NULL;
    Note *nPtr;

    if (objc < 2) {
	Tcl_WrongNumArgs(interp, 1, objv, "op ?-class? kind target ?text?");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObj(interp, objv[1], ops, "op", 0, &op) != TCL_OK) {
	return TCL_ERROR;
    }
    onClass = TakeClassOption(objc, objv, &i);
    if (objc - i != (op == OP_SET ? 3 : 2)) {
	Tcl_WrongNumArgs(interp, 2, objv, op == OP_SET
		? "?-class? kind target text" : "?-class? kind target");
	return TCL_ERROR;
    }
    if (Tcl_GetIndexFromObjStruct(interp, objv[i], noteKinds,
	    sizeof(noteKinds[0]), "kind", 0, &kind) != TCL_OK) {
	return TCL_ERROR;
    }
    typePtr = noteKinds[kind].typePtr;
    if (onClass) {
	clsPtr = GetClassFromObj(interp, objv[i+1]);
	if (clsPtr == NULL) {
	    return TCL_ERROR;
	}
	nPtr = (Note *) Tcl_ClassGetMetadata(clsPtr, typePtr);
    } else {
	oPtr = Tcl_GetObjectFromObj(interp, objv[i+1]);
	if (oPtr == NULL) {
	    return TCL_ERROR;
	}
	nPtr = (Note *) Tcl_ObjectGetMetadata(oPtr, typePtr);
    }

    switch (op) {
    case OP_GET:
	if (nPtr != NULL) {
	    Tcl_Obj *words[2];

	    words[0] = Tcl_NewIntObj(nPtr->id);
	    words[1] = nPtr->text;
	    Tcl_SetObjResult(interp, Tcl_NewListObj(2, words));
	}
	return TCL_OK;
    case OP_REATTACH:
	if (nPtr == NULL) {
	    Tcl_AppendResult(interp, "no ", noteKinds[kind].name,
		    " attached to \"", Tcl_GetString(objv[i+1]), "\"", NULL);
	    return TCL_ERROR;
	}
	break;
    case OP_SET:
	nPtr = NewNote(statePtr, typePtr, objv[i+2]);
	LogEvent(statePtr, "new", typePtr->name, nPtr->id, -1);
	break;
    case OP_UNSET:
	nPtr = NULL;
	break;
    }

    /*
     * The set functions release a value they replace or remove through the
     * kind's deleteProc, which logs it.
     */

    if (onClass) {
	Tcl_ClassSetMetadata(clsPtr, typePtr, nPtr);
    } else {
	Tcl_ObjectSetMetadata(oPtr, typePtr, nPtr);
    }
    if (nPtr != NULL) {
	Tcl_SetObjResult(interp, Tcl_NewIntObj(nPtr->id));
    }
    return TCL_OK;
}

/*
 * tally::log
 */

static int
LogCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const *objv)
{
    TallyState *statePtr = (TallyState *) clientData;

    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, NULL);
	return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, statePtr->log);
    Tcl_DecrRefCount(statePtr->log);
    statePtr->log = Tcl_NewObj();
    Tcl_IncrRefCount(statePtr->log);
    return TCL_OK;
}

/*
 * tally::live
 */

static int
LiveCmd(
    ClientData clientData,
    Tcl_Interp *interp,
    int objc,
    Tcl_Obj *const *objv)
{
    TallyState *statePtr = (TallyState *) clientData;
    Tcl_Obj *dictObj;

    if (objc != 1) {
	Tcl_WrongNumArgs(interp, 1, objv, NULL);
	return TCL_ERROR;
    }
    dictObj = Tcl_NewObj();
    Tcl_DictObjPut(NULL, dictObj, Tcl_NewStringObj("tallies", -1),
	    Tcl_NewIntObj(statePtr->liveTallies));
    Tcl_DictObjPut(NULL, dictObj, Tcl_NewStringObj("notes", -1),
	    Tcl_NewIntObj(statePtr->liveNotes));
    Tcl_SetObjResult(interp, dictObj);
    return TCL_OK;
}

static void
CommandDeleted(
    ClientData clientData)
{
    ReleaseState((TallyState *) clientData);
}

/*
 * The entry point: binds Tcl's stubs and then the object system's (which
 * requires the package "Vesk"), creates the commands and provides the
 * package.
 */

DLLEXPORT int
Vesktally_Init(
    Tcl_Interp *interp)
{
    static const struct {
	const char *name;
	Tcl_ObjCmdProc *proc;
    } commands[] = {
	{"::tally::make", MakeCmd},
	{"::tally::method", MethodCmd},
	{"::tally::meta", MetaCmd},
	{"::tally::log", LogCmd},
	{"::tally::live", LiveCmd},
	{NULL, NULL}
    };
    TallyState *statePtr;
    int i;

    if (Tcl_InitStubs(interp, "8.6", 0) == NULL
	    || Vesk_InitStubs(interp, VESK_VERSION, 0) == NULL) {
	return TCL_ERROR;
    }
    if (Tcl_CreateNamespace(interp, "::tally", NULL, NULL) == NULL) {
	return TCL_ERROR;
    }

    statePtr = (TallyState *) ckalloc(sizeof(TallyState));
    statePtr->refCount = 1;
    statePtr->nextId = 1;
    statePtr->liveTallies = 0;
    statePtr->liveNotes = 0;
    statePtr->log = Tcl_NewObj();
    Tcl_IncrRefCount(statePtr->log);
    for (i = 0; commands[i].name != NULL; i++) {
	HoldState(statePtr);
	Tcl_CreateObjCommand(interp, commands[i].name, commands[i].proc,
		statePtr, CommandDeleted);
    }
    ReleaseState(statePtr);
    return Tcl_PkgProvide(interp, "Vesktally", TALLY_VERSION);
}
