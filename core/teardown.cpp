/*
 * teardown.cpp --
 *
 *	Destruction of objects and classes. ObjectCommandDeleted, the delete
 *	callback of an object's command, runs the destructors, destroys what
 *	depends on a class and deletes the namespace. ReleaseClassContents destroys the classes and objects that
 *	depend on a class. ObjectNamespaceGone, the namespace's delete
 *	callback, unlinks the records from the graph, releases what they own
 *	and lets go of the owner's hold on them; when a script deletes the
 *	namespace directly it first destroys the object's command and
 *	dependents, so that nothing is left naming the released records.
 *
 *	The two root classes go together: destroying either destroys the other
 *	and with it every object of the interpreter, since every class and
 *	object hangs below them. Their records are then released like any
 *	other and the Foundation stops naming them.
 *
 *	A class's cascade goes in two halves: first the destructors of
 *	everything that depends on the class run, with the class graph as it
 *	was (nothing unlinked, every name still taken), then the dependents'
 *	commands are deleted and the graph unlinked.
 *
 *	From the moment an object starts dying it holds the classes its
 *	namespace callback will unlink it from (its class, its per-object
 *	mixins and, for a class, its superclasses and class mixins): a running
 *	method can keep the namespace, and so delay that callback, while those
 *	classes are destroyed.
 */

#include "veskPrivate.h"
#include <assert.h>

/*
 * A class's teardown has begun once its object's has: a class whose command
 * is gone but whose namespace is kept by a running method has no CLS_DYING
 * yet, and its command token must not be used again. CLS_DYING is tested
 * first because from then on the class's object may already be released.
 */

bool
ClassTeardownBegun(Class *clsPtr)
{
    return (clsPtr->flags & CLS_DYING) || (clsPtr->object->flags & OBJ_DYING);
}

static void
HoldClasses(int count, Class **array)
{
    for (int i = 0; i < count; i++) {
	HoldRecord(array[i]);
    }
}

/*
 * Lets go of the holds that MarkDying took on a counted array of classes and
 * frees the array. A released class may be freed at once, so the array is
 * not read again.
 */

static void
ReleaseClassArray(int *numPtr, Class ***arrayPtr)
{
    for (int i = 0; i < *numPtr; i++) {
	LetGoRecord((*arrayPtr)[i]);
    }
    if (*numPtr != 0) {
	VeskFree(*arrayPtr);
    }
    *arrayPtr = NULL;
    *numPtr = 0;
}

/*
 * Marks an object as dying and takes the holds that ObjectNamespaceGone
 * lets go of (see the top of this file). The name is cached as well while
 * the command still exists: once it is deleted its token is no longer
 * valid, but methods still running on the dying object may ask for the
 * object's name.
 */

static void
MarkDying(Tcl_Interp *interp, Object *oPtr)
{
    ObjectNameValue(interp, oPtr);
    oPtr->flags |= OBJ_DYING;
    HoldRecord(oPtr->selfClass);
    HoldClasses(oPtr->numMixins, oPtr->mixins);
    if (oPtr->asClass != NULL) {
	HoldClasses(oPtr->asClass->numSuperclasses,
		oPtr->asClass->superclasses);
	HoldClasses(oPtr->asClass->numMixins, oPtr->asClass->mixins);
    }
}

/*
 * Runs the destructor chain of oPtr with the interpreter's state saved
 * around it; a failing destructor is reported as a background error and
 * does not stop the teardown.
 */

static void
RunDestructors(Tcl_Interp *interp, Object *oPtr)
{
    CallChain *chainPtr = GetCallChain(interp, oPtr, NULL,
	    CHAIN_DESTRUCTOR, NULL, NULL);

    if (chainPtr == NULL) {
	return;
    }
    chainPtr->flags |= CHAIN_DESTRUCTOR;
    chainPtr->skip = 0;

    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    if (InvokeChainEntry(interp, chainPtr, 0, NULL) != TCL_OK) {
	Tcl_BackgroundError(interp);
    }
    Tcl_RestoreInterpState(interp, state);
    ReleaseCallChain(chainPtr);
}

static void	DestroyObject(Tcl_Interp *interp, Object *oPtr);

/*
 * Whether the teardown of an object (or a class's object) is still to be
 * done by whoever reaches it: it has not begun, or only a cascade has run
 * its destructors (OBJ_DESTRUCTED) and its command is still to go.
 * CLS_DYING is tested first: from then on the class's object may be gone.
 */

static bool
TeardownToDo(Object *oPtr)
{
    return !(oPtr->flags & OBJ_DYING) || (oPtr->flags & OBJ_DESTRUCTED);
}

static bool
ObjectTeardownToDo(Object *oPtr)
{
    return TeardownToDo(oPtr);
}

static bool
ClassTeardownToDo(Class *clsPtr)
{
    return !(clsPtr->flags & CLS_DYING) && TeardownToDo(clsPtr->object);
}

static Object *
ObjectOfClass(Class *clsPtr)
{
    return clsPtr->object;
}

static Object *
ObjectItself(Object *oPtr)
{
    return oPtr;
}

static void	RunDependentDestructors(Tcl_Interp *interp, Object *oPtr);

/*
 * The first half of a cascade, for one dependent: it is marked dying, its
 * destructors run, then those of its own dependents. Its command stays, so
 * its name is taken and listed, until the second half deletes it.
 */

static void
DestructInCascade(Tcl_Interp *interp, Object *oPtr)
{
    MarkDying(interp, oPtr);
    oPtr->flags |= OBJ_DESTRUCTED;
    RunDestructors(interp, oPtr);
    RunDependentDestructors(interp, oPtr);
}

/*
 * Whether a member of a class's list of dependents still depends on the
 * class: a destructor run earlier in the cascade may have changed the
 * relations of a member not yet reached (once reached, it is dying and its
 * relations stay as they are).
 */

static bool
ClassAmong(Class *clsPtr, int count, Class *const *classes)
{
    for (int i = 0; i < count; i++) {
	if (classes[i] == clsPtr) {
	    return true;
	}
    }
    return false;
}

static bool
StillMixesIn(Class *userPtr, Class *clsPtr)
{
    return ClassAmong(clsPtr, userPtr->numMixins, userPtr->mixins);
}

static bool
StillSubclassOf(Class *subPtr, Class *clsPtr)
{
    return ClassAmong(clsPtr, subPtr->numSuperclasses, subPtr->superclasses);
}

static bool
StillInstanceOf(Object *oPtr, Class *clsPtr)
{
    return oPtr->selfClass == clsPtr
	    || ClassAmong(clsPtr, oPtr->numMixins, oPtr->mixins);
}

/*
 * Runs the first half of the cascade on the members of one of a class's
 * lists of dependents. The list is copied, and its members held, first:
 * destructors run scripts that may change it. A member whose teardown has
 * begun otherwise, or that no longer depends on the class, is passed by.
 */

template <typename T>
static void
DestructEach(Tcl_Interp *interp, Class *clsPtr, int count, T *const *members,
	Object *(*objectOf)(T *), bool (*stillDepends)(T *, Class *))
{
    if (count == 0) {
	return;
    }

    T **array = (T **) VeskAlloc(count * sizeof(T *));

    for (int i = 0; i < count; i++) {
	array[i] = members[i];
	HoldRecord(array[i]);
    }
    for (int i = 0; i < count; i++) {
	Object *memberPtr = objectOf(array[i]);

	if (!(memberPtr->flags & OBJ_DYING)
		&& stillDepends(array[i], clsPtr)) {
	    DestructInCascade(interp, memberPtr);
	}
	LetGoRecord(array[i]);
    }
    VeskFree(array);
}

/*
 * The first half of a class's cascade: the destructors of its mixin users,
 * subclasses and instances (and of theirs, depth first), in that order,
 * the order in which the second half destroys them.
 */

static void
RunDependentDestructors(Tcl_Interp *interp, Object *oPtr)
{
    Class *clsPtr = oPtr->asClass;

    if (clsPtr == NULL || (clsPtr->flags & CLS_DYING)) {
	return;
    }

    RecordHold classHold(clsPtr);

    DestructEach(interp, clsPtr, clsPtr->numMixinUsers, clsPtr->mixinUsers,
	    ObjectOfClass, StillMixesIn);
    DestructEach(interp, clsPtr, clsPtr->numSubclasses, clsPtr->subclasses,
	    ObjectOfClass, StillSubclassOf);
    DestructEach(interp, clsPtr, clsPtr->numInstances, clsPtr->instances,
	    ObjectItself, StillInstanceOf);
}

/*
 * Destroys what depends on a dying object: for a class its mixin users,
 * subclasses and instances; for a root class also the other root.
 */

static void
ReleaseDependents(Tcl_Interp *interp, Object *oPtr)
{
    Class *clsPtr = oPtr->asClass;

    if (clsPtr == NULL) {
	return;
    }
    ReleaseClassContents(interp, oPtr);

    /*
     * The other root is still named by the Foundation here: a root's
     * records are released only after its dependents, and the first root to
     * die reaches the second among them.
     */

    Foundation *fPtr = GetFoundation(interp);
    Class *otherRootPtr = NULL;

    if (clsPtr == fPtr->objectClass) {
	otherRootPtr = fPtr->classClass;
    } else if (clsPtr == fPtr->classClass) {
	otherRootPtr = fPtr->objectClass;
    }
    if (otherRootPtr != NULL && ClassTeardownToDo(otherRootPtr)) {
	DestroyObject(interp, otherRootPtr->object);
    }
}

/*
 * Deletes an object's namespace. Deleting a namespace deletes the commands
 * in it, and an object made by a method with a relative name has its
 * command in its maker's namespace: destroying the head of a long chain of
 * such objects would otherwise nest one teardown in the next, each adding
 * this system's frames on top of Tcl's. So while one deletion runs, those
 * asked for from inside it wait in a queue (each object held by it) and
 * the outermost deletion works through them one after the other. The queue
 * is per thread, in static TLS as core/records.cpp explains.
 */

static thread_local struct {
    int running;		/* Deletions under way on this thread. */
    Object *firstPtr;		/* Waiting objects, oldest first, linked */
    Object *lastPtr;		/* through the nextDeletionPtr of their
				 * extras. */
} namespaceDeletions __attribute__((tls_model("initial-exec")));

static void
DeleteObjectNamespace(Object *oPtr)
{
    if (namespaceDeletions.running > 0) {
	HoldRecord(oPtr);
	ObjectExtrasOf(oPtr)->nextDeletionPtr = NULL;
	if (namespaceDeletions.lastPtr == NULL) {
	    namespaceDeletions.firstPtr = oPtr;
	} else {
	    namespaceDeletions.lastPtr->extrasPtr->nextDeletionPtr = oPtr;
	}
	namespaceDeletions.lastPtr = oPtr;
	return;
    }

    namespaceDeletions.running++;
    Tcl_DeleteNamespace(oPtr->namespacePtr);
    while (namespaceDeletions.firstPtr != NULL) {
	Object *waitingPtr = namespaceDeletions.firstPtr;

	namespaceDeletions.firstPtr =
		waitingPtr->extrasPtr->nextDeletionPtr;
	if (namespaceDeletions.firstPtr == NULL) {
	    namespaceDeletions.lastPtr = NULL;
	}

	/*
	 * A destructor or a script may have deleted the namespace while the
	 * object waited.
	 */

	if (waitingPtr->namespacePtr != NULL) {
	    Tcl_DeleteNamespace(waitingPtr->namespacePtr);
	}
	LetGoRecord(waitingPtr);
    }
    namespaceDeletions.running--;
}

/*
 * The command path of the teardown: destructors, dependents, namespace.
 */

static void
TearDownObject(Tcl_Interp *interp, Object *oPtr)
{
    RecordHold objectHold(oPtr);
    bool destructed = (oPtr->flags & OBJ_DESTRUCTED) != 0;

    if (!destructed) {
	MarkDying(interp, oPtr);
    }
    oPtr->flags &= ~OBJ_DESTRUCTED;

    /*
     * The class record is held across the destructors and the cascade: both
     * run scripts that may reach this class again, or delete the object's
     * namespace, whose callback then dismantles the class. The dependents'
     * destructors have all run before the first of them is destroyed; for
     * an object that a cascade has reached, they normally have run already
     * (they had not when its own destructor deleted its command).
     */

    RecordHold classHold(oPtr->asClass);

    if (!Tcl_InterpDeleted(interp)) {
	if (!destructed) {
	    RunDestructors(interp, oPtr);
	}
	RunDependentDestructors(interp, oPtr);
    }

    /*
     * A destructor that deleted the object's namespace had the namespace
     * callback run as its frame was popped; that callback destroyed the
     * dependents and released everything, and the namespace is gone. A
     * dependent's destructor may delete the namespace in the same way.
     */

    if (oPtr->namespacePtr == NULL) {
	return;
    }
    ReleaseDependents(interp, oPtr);

    /*
     * ObjectNamespaceGone runs from here, or later when the last frame still
     * active in the namespace is popped.
     */

    if (oPtr->namespacePtr != NULL) {
	DeleteObjectNamespace(oPtr);
    }
    oPtr->flags |= OBJ_UNNAMED;
}

/*
 * Whether Tcl is deleting the object's command with its delete callback
 * still to run. Tcl runs the command's delete traces first: a trace that a
 * script put on the command may destroy the object's class, or delete the
 * object's namespace, while the object is not yet dying. Deleting the
 * command again would do nothing, so such an object is torn down at once
 * instead (see DestroyObject).
 */

static bool
CommandDeletionPending(Object *oPtr)
{
    return TeardownToDo(oPtr)
	    && (((Command *) oPtr->command)->flags & CMD_IS_DELETED);
}

/*
 * The delete callback still to come reads the object: it is held until
 * then (OBJ_DELETE_PENDING marks the hold; ObjectCommandDeleted lets go of
 * it).
 */

static void
HoldForPendingDelete(Object *oPtr)
{
    assert(!(oPtr->flags & OBJ_DELETE_PENDING));
    oPtr->flags |= OBJ_DELETE_PENDING;
    HoldRecord(oPtr);
}

/*
 * Destroys an object that something it depends on takes with it: through
 * its command, or, when Tcl is already deleting the command, directly.
 * Either way its destructors run now, while the classes it needs are
 * intact.
 */

static void
DestroyObject(Tcl_Interp *interp, Object *oPtr)
{
    if (CommandDeletionPending(oPtr)) {
	HoldForPendingDelete(oPtr);
	TearDownObject(interp, oPtr);
    } else {
	Tcl_DeleteCommandFromToken(interp, oPtr->command);
    }
}

/*
 * Destroys an object through its command without running its destructors,
 * for a creation whose constructor's coroutine is being deleted: the
 * teardown then goes on as after a cascade's first half.
 */

void
VeskDestroyWithoutDestructors(Tcl_Interp *interp, Object *oPtr)
{
    MarkDying(interp, oPtr);
    oPtr->flags |= OBJ_DESTRUCTED;
    Tcl_DeleteCommandFromToken(interp, oPtr->command);
}

void
ObjectCommandDeleted(ClientData clientData)
{
    Object *oPtr = (Object *) clientData;

    /*
     * An object already dying when its command goes (other than one whose
     * destructors a cascade ran) is being torn down by its namespace
     * callback, which deletes the command itself, or was torn down while
     * this callback waited.
     */

    if (!TeardownToDo(oPtr)) {
	oPtr->flags |= OBJ_UNNAMED;
	if (oPtr->flags & OBJ_DELETE_PENDING) {
	    oPtr->flags &= ~OBJ_DELETE_PENDING;
	    LetGoRecord(oPtr);
	}
	return;
    }

    /*
     * Until the object is dying its namespace callback has not run, so the
     * namespace still names the interpreter.
     */

    assert(oPtr->namespacePtr != NULL);
    TearDownObject(((Namespace *) oPtr->namespacePtr)->interp, oPtr);
}

/*
 * Deletes the command of each element of an array detached from its class
 * (so that changes made by the cascade find the class's array empty) that
 * is not already dying, and frees the array. Elements are held while the
 * cascade runs.
 */

template <typename T>
static void
DestroyDetached(Tcl_Interp *interp, int count, T **array,
	bool (*teardownToDo)(T *), Object *(*objectOf)(T *))
{
    for (int i = 0; i < count; i++) {
	HoldRecord(array[i]);
    }
    for (int i = 0; i < count; i++) {
	if (teardownToDo(array[i])) {
	    DestroyObject(interp, objectOf(array[i]));
	}
	LetGoRecord(array[i]);
    }
    if (array != NULL) {
	VeskFree(array);
    }
}

/*
 * Drops the references of a counted array of filter names and frees it,
 * leaving the list empty.
 */

void
ReleaseFilterNames(int *numPtr, Tcl_Obj ***filtersPtr)
{
    for (int i = 0; i < *numPtr; i++) {
	Tcl_DecrRefCount((*filtersPtr)[i]);
    }
    if (*filtersPtr != NULL) {
	VeskFree(*filtersPtr);
	*filtersPtr = NULL;
    }
    *numPtr = 0;
}

/*
 * Every caller passes the interpreter: the namespace callback, too, destroys
 * the dependents of a class whose namespace a script deleted, rather than
 * leave them naming a released class.
 */

void
ReleaseClassContents(Tcl_Interp *interp, Object *oPtr)
{
    Class *clsPtr = oPtr->asClass;
    int count;
    Class **classes = DetachMixinUsers(clsPtr, &count);

    DestroyDetached(interp, count, classes, ClassTeardownToDo, ObjectOfClass);
    classes = DetachSubclasses(clsPtr, &count);
    DestroyDetached(interp, count, classes, ClassTeardownToDo, ObjectOfClass);

    Object **objects = DetachInstances(clsPtr, &count);

    DestroyDetached(interp, count, objects, ObjectTeardownToDo, ObjectItself);
    ReleaseFilterNames(&clsPtr->numFilters, &clsPtr->filters);
    ReleaseMetadataTable(&clsPtr->metadata);
}

/*
 * Releases every method of a methods table and deletes the table.
 */

static void
ReleaseMethods(Tcl_HashTable *tablePtr)
{
    Tcl_HashSearch search;

    for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(tablePtr, &search);
	    hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	VeskReleaseMethod((Method *) Tcl_GetHashValue(hPtr));
    }
    Tcl_DeleteHashTable(tablePtr);
}

/*
 * The tables are left empty and valid: a dying object whose namespace is
 * kept by a running method may still look methods up in its own table and
 * its classes'. An object goes back to the shared empty table.
 */

static void
ReleaseClassMethods(Class *clsPtr)
{
    ReleaseMethods(&clsPtr->methods);
    Tcl_InitObjHashTable(&clsPtr->methods);
}

static void
ReleaseObjectMethods(Object *oPtr)
{
    Tcl_HashTable *tablePtr = oPtr->methods;

    if (tablePtr != EmptyMethodTable()) {
	oPtr->methods = EmptyMethodTable();
	ReleaseMethods(tablePtr);
	VeskFree(tablePtr);
    }
}

/*
 * What a dying object still owns, released when its namespace goes and
 * again by the final free for whatever calls and definitions on the dead
 * object added in between.
 */

static void
ReleaseObjectTables(Object *oPtr)
{
    ReleaseObjectMethods(oPtr);
    SyncObjectChainCaches(oPtr);
    if (oPtr->extrasPtr != NULL) {
	ReleaseMetadataTable(&oPtr->extrasPtr->metadata);
    }
}

/*
 * The final frees, once the last holder has let go. A dead object keeps its
 * last name until then (MarkDying cached it while the command existed), so
 * that running methods and holders can still name it. A class record holds
 * its object until the class's own final free, so that whoever holds a dead
 * class can still read and name its object.
 */

void
FreeObjectRecord(char *blockPtr)
{
    Object *oPtr = (Object *) blockPtr;

    ReleaseObjectTables(oPtr);
    if (oPtr->cachedName != NULL) {
	Tcl_DecrRefCount(oPtr->cachedName);
    }
    if (oPtr->extrasPtr != NULL) {
	VeskFree(oPtr->extrasPtr);
    }
    VeskFree(blockPtr);
}

void
FreeClassRecord(char *blockPtr)
{
    Class *clsPtr = (Class *) blockPtr;
    Object *oPtr = clsPtr->object;

    assert(clsPtr->chainCaches.tables[0] == NULL
	    && clsPtr->chainCaches.tables[1] == NULL);
    ReleaseClassMethods(clsPtr);
    ReleaseMetadataTable(&clsPtr->metadata);
    ForgetWayHooks(clsPtr);
    VeskFree(blockPtr);
    LetGoRecord(oPtr);
}

/*
 * Unlinks a class from the graph, releases what it owns and lets go of the
 * object's hold on the record. A root class also stops being named by the
 * Foundation.
 */

static void
DismantleClass(Foundation *fPtr, Class *clsPtr)
{
    ReleaseMetadataTable(&clsPtr->metadata);
    clsPtr->flags |= CLS_DYING;
    ReleaseFilterNames(&clsPtr->numFilters, &clsPtr->filters);
    int *listings = ClassArrayListings(clsPtr->mixins, clsPtr->numMixins);

    for (int i = 0; i < clsPtr->numMixins; i++) {
	UnlinkMixinUser(clsPtr, clsPtr->mixins[i], &listings[i]);
    }
    ReleaseClassArray(&clsPtr->numMixins, &clsPtr->mixins);
    listings = ClassArrayListings(clsPtr->superclasses,
	    clsPtr->numSuperclasses);
    for (int i = 0; i < clsPtr->numSuperclasses; i++) {
	UnlinkSubclass(clsPtr, clsPtr->superclasses[i], &listings[i]);
    }
    ReleaseClassArray(&clsPtr->numSuperclasses, &clsPtr->superclasses);

    /*
     * What the cascade left listed (nothing, unless a script linked a
     * record to this class while it was dying) forgets its listings here.
     */

    int count;

    VeskFree(DetachSubclasses(clsPtr, &count));
    VeskFree(DetachInstances(clsPtr, &count));
    VeskFree(DetachMixinUsers(clsPtr, &count));
    if (clsPtr->ancestors != NULL) {
	VeskFree(clsPtr->ancestors);
	clsPtr->ancestors = NULL;
    }
    clsPtr->numAncestors = 0;
    ReleaseClassMethods(clsPtr);
    ReleaseChainCaches(&clsPtr->chainCaches);
    VeskReleaseMethod(clsPtr->constructor);
    clsPtr->constructor = NULL;
    VeskReleaseMethod(clsPtr->destructor);
    clsPtr->destructor = NULL;

    if (fPtr->objectClass == clsPtr) {
	fPtr->objectClass = NULL;
    } else if (fPtr->classClass == clsPtr) {
	fPtr->classClass = NULL;
    }

    /*
     * Cached chains do not hold their methods. The class's methods are gone
     * now, and a chain cached for an object that was already dying when the
     * cascade reached it (so the cascade passed it by) may still name them:
     * no chain built before this point may be used again.
     */

    fPtr->epoch++;
    LetGoRecord(clsPtr);
}

void
ObjectNamespaceGone(ClientData clientData)
{
    Object *oPtr = (Object *) clientData;
    Class *clsPtr = oPtr->asClass;
    Tcl_Interp *interp = ((Namespace *) oPtr->namespacePtr)->interp;
    RecordHold objectHold(oPtr);
    RecordHold classHold(clsPtr);

    /*
     * From here on the object has no namespace: the delete callback tests
     * this to know that the teardown is done (or being done here), and no
     * method runs on the object any more.
     */

    oPtr->namespacePtr = NULL;

    if (TeardownToDo(oPtr)) {
	/*
	 * A script deleted the namespace directly (for an object that a
	 * cascade has reached, from a destructor). The object's variables
	 * and "my" are gone already, so no destructor of its own runs; its
	 * command goes (its callback sees OBJ_DYING and leaves the teardown
	 * to this callback).
	 */

	bool deletionPending = CommandDeletionPending(oPtr);

	if (!(oPtr->flags & OBJ_DYING)) {
	    MarkDying(interp, oPtr);
	}
	oPtr->flags &= ~OBJ_DESTRUCTED;
	if (deletionPending) {
	    HoldForPendingDelete(oPtr);
	} else {
	    Tcl_DeleteCommandFromToken(interp, oPtr->command);
	}
    }

    /*
     * The dependents are destroyed through their commands as on the command
     * path. There they are gone already (and the lists are empty), unless a
     * destructor deleted this namespace before the command path reached
     * them.
     */

    ReleaseDependents(interp, oPtr);

    /*
     * The root object class's object is not unlinked from the root class:
     * the two die together, and the root class's lists are detached first.
     */

    if (!(oPtr->flags & OBJ_IS_ROOT)) {
	UnlinkInstance(oPtr, oPtr->selfClass, &oPtr->classListing);
    }
    LetGoRecord(oPtr->selfClass);

    int *listings = ClassArrayListings(oPtr->mixins, oPtr->numMixins);

    for (int i = 0; i < oPtr->numMixins; i++) {
	UnlinkInstance(oPtr, oPtr->mixins[i], &listings[i]);
    }
    ReleaseClassArray(&oPtr->numMixins, &oPtr->mixins);
    ReleaseFilterNames(&oPtr->numFilters, &oPtr->filters);

    /*
     * A "my" renamed out of the namespace survived the namespace's
     * commands; it must not outlive the record it calls.
     */

    if (oPtr->myCommand != NULL) {
	Tcl_DeleteCommandFromToken(interp, oPtr->myCommand);
    }

    /*
     * The name stays until the final free (FreeObject). A call chain that a
     * call made with the name value itself as its method name left on it
     * goes now: it may hold this very record, which would then never be
     * freed.
     */

    if (oPtr->cachedName != NULL) {
	TclFreeIntRep(oPtr->cachedName);
    }
    ReleaseObjectTables(oPtr);

    if (clsPtr != NULL) {
	DismantleClass(GetFoundation(interp), clsPtr);
    } else {
	LetGoRecord(oPtr);
    }
}
