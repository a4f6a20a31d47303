/*
 * chain.cpp --
 *
 *	Construction and caching of call chains. GetCallChain reuses the chain
 *	hanging on a method-name value or parked in one of the object's chain
 *	caches while its epochs are current, and otherwise builds one: filters
 *	first, then the definitions of the name from the object's mixins, its
 *	class's mixins, the mixins of the class's ancestors, the object itself
 *	and the class hierarchy, each method kept at its last position, with
 *	"unknown" standing in when the name is not found. Also here: the
 *	ancestor sequences of classes (shared along single superclasses), the
 *	release of chains and the "Vesk method name" value type that lets a
 *	name value carry a chain.
 */

#include "veskPrivate.h"

/*
 * Marks of the lookup state that travels with the search for one name. The
 * first definition met settles visibility: SETTLED_ANY when the call may use
 * non-public methods, SETTLED_PUBLIC when the call is public-only and that
 * definition is public. Once settled, every further definition is admitted.
 * The marks never reach a chain's flags.
 */

#define SETTLED_ANY	0x100000
#define SETTLED_PUBLIC	0x200000
#define SETTLED_MASK	(SETTLED_ANY | SETTLED_PUBLIC)

/*
 * The call flags a chain keeps, and those that turn caching off.
 */

#define CHAIN_KEPT_FLAGS \
    (CHAIN_PUBLIC | CHAIN_PRIVATE | CHAIN_CONSTRUCTOR | CHAIN_DESTRUCTOR \
	    | CHAIN_NO_FILTERS)
#define CHAIN_UNCACHED_FLAGS \
    (CHAIN_NO_FILTERS | CHAIN_CONSTRUCTOR | CHAIN_DESTRUCTOR)
#define CHAIN_SPECIAL_FLAGS (CHAIN_CONSTRUCTOR | CHAIN_DESTRUCTOR)

/*
 * State of one build: the chain being filled and the number of filter
 * entries in front of it (0 while the filters themselves are collected).
 */

typedef struct ChainBuilder {
    CallChain *chainPtr;
    int filterLength;
} ChainBuilder;

static void	FreeMethodNameRep(Tcl_Obj *objPtr);
static void	DupMethodNameRep(Tcl_Obj *srcPtr, Tcl_Obj *dupPtr);

/*
 * The type of a method-name value carrying a chain: ptr1 of the internal
 * representation holds one reference to the chain. The string form is
 * never regenerated (the value always has it before a chain is attached),
 * and the type is not registered with Tcl, so nothing converts to it.
 *
 * Each such value also holds the record the chain is tested against: the
 * class of a shared chain, the object of a chain of an object's own. A
 * value can outlive that record, and even its interpreter; while it carries
 * the chain, the record therefore stays allocated, so no record made later
 * (in this interpreter or in another one with the same serials and epochs)
 * can have its address, and the test of a chain against the receiving
 * object cannot mistake the two.
 */

const Tcl_ObjType veskMethodNameType = {
    "Vesk method name",
    FreeMethodNameRep,
    DupMethodNameRep,
    NULL,
    NULL
};

void
ReleaseCallChain(CallChain *chainPtr)
{
    if (--chainPtr->refCount > 0) {
	return;
    }
    if (chainPtr->entries != chainPtr->staticEntries) {
	VeskFree(chainPtr->entries);
    }
    VeskFree(chainPtr);
}

/*
 * A name value's reference to a chain, with the hold on the record the chain
 * is tested against, taken and given up together.
 */

static void
TakeNameReference(CallChain *chainPtr)
{
    chainPtr->refCount++;
    if (chainPtr->sharedClass != NULL) {
	HoldRecord(chainPtr->sharedClass);
    } else {
	HoldRecord(chainPtr->object);
    }
}

static void
DropNameReference(CallChain *chainPtr)
{
    Class *clsPtr = chainPtr->sharedClass;
    Object *oPtr = chainPtr->object;

    ReleaseCallChain(chainPtr);
    if (clsPtr != NULL) {
	LetGoRecord(clsPtr);
    } else {
	LetGoRecord(oPtr);
    }
}

void
AttachChainToName(Tcl_Obj *nameObj, CallChain *chainPtr)
{
    /*
     * The new reference is taken before the old representation goes, since
     * the value may already carry this very chain. The string form must
     * exist before the value takes a type that cannot regenerate it.
     */

    TakeNameReference(chainPtr);
    (void) TclGetString(nameObj);
    TclFreeIntRep(nameObj);
    nameObj->internalRep.twoPtrValue.ptr1 = chainPtr;
    nameObj->internalRep.twoPtrValue.ptr2 = NULL;
    nameObj->typePtr = &veskMethodNameType;
}

static void
FreeMethodNameRep(Tcl_Obj *objPtr)
{
    CallChain *chainPtr = (CallChain *) objPtr->internalRep.twoPtrValue.ptr1;

    objPtr->internalRep.twoPtrValue.ptr1 = NULL;
    objPtr->typePtr = NULL;
    DropNameReference(chainPtr);
}

static void
DupMethodNameRep(Tcl_Obj *srcPtr, Tcl_Obj *dupPtr)
{
    CallChain *chainPtr = (CallChain *) srcPtr->internalRep.twoPtrValue.ptr1;

    TakeNameReference(chainPtr);
    dupPtr->internalRep.twoPtrValue.ptr1 = chainPtr;
    dupPtr->internalRep.twoPtrValue.ptr2 = NULL;
    dupPtr->typePtr = &veskMethodNameType;
}

/*
 * Chain caches. A plain object (no methods, exports or unexports, mixins or
 * filters of its own) calls exactly the chains every plain instance of its
 * class calls, so those are cached once, in the class. An object keeps
 * caches of its own only while it has something of its own; each change of
 * that kind advances its epoch, which makes every chain got for the object
 * before the change stale, so no call still running can give a chain back
 * into a table that the change released (see GiveChainBack in objcmd.cpp).
 */

Tcl_HashTable **
ObjectChainCache(Object *oPtr, int flags)
{
    ChainCaches *cachesPtr = (oPtr->flags & OBJ_OWN_CHAINS)
	    ? &oPtr->extrasPtr->chainCaches : &oPtr->selfClass->chainCaches;

    return &cachesPtr->tables[flags & CHAIN_PUBLIC];
}

/*
 * Releases the chains of both tables and the tables; the pair itself stays
 * (empty) with its owner.
 */

void
ReleaseChainCaches(ChainCaches *cachesPtr)
{
    for (Tcl_HashTable *&tablePtr : cachesPtr->tables) {
	Tcl_HashTable *doomedPtr = tablePtr;
	Tcl_HashSearch search;

	if (doomedPtr == NULL) {
	    continue;
	}
	tablePtr = NULL;
	for (Tcl_HashEntry *hPtr = Tcl_FirstHashEntry(doomedPtr, &search);
		hPtr != NULL; hPtr = Tcl_NextHashEntry(&search)) {
	    CallChain *chainPtr = (CallChain *) Tcl_GetHashValue(hPtr);

	    if (chainPtr != NULL) {
		ReleaseCallChain(chainPtr);
	    }
	}
	Tcl_DeleteHashTable(doomedPtr);
	VeskFree(doomedPtr);
    }
}

static bool
HasOwnDefinitions(Object *oPtr)
{
    return oPtr->methods->numEntries != 0 || oPtr->numMixins != 0
	    || oPtr->numFilters != 0;
}

/*
 * A dying object keeps no chain caches of its own (its teardown releases
 * them, and it caches nothing).
 */

void
SyncObjectChainCaches(Object *oPtr)
{
    if (HasOwnDefinitions(oPtr) && !(oPtr->flags & OBJ_DYING)) {
	if (!(oPtr->flags & OBJ_OWN_CHAINS)) {
	    (void) ObjectExtrasOf(oPtr);
	    oPtr->flags |= OBJ_OWN_CHAINS;
	}
    } else if (oPtr->flags & OBJ_OWN_CHAINS) {
	ReleaseChainCaches(&oPtr->extrasPtr->chainCaches);
	oPtr->flags &= ~OBJ_OWN_CHAINS;
    }
}

/*
 * Every change to an object's own definitions (and of the class of an
 * object that is not a class) goes through here: its chains go stale, and
 * it gets or drops caches of its own.
 */

void
AdvanceObjectEpoch(Object *oPtr)
{
    oPtr->epoch++;
    SyncObjectChainCaches(oPtr);
}

/*
 * The classes above a class, in order, are its superclass and the classes
 * above that while it has exactly one superclass; a class with several
 * superclasses keeps them in its flattened ancestors list instead, where
 * the concatenated sequences of the superclasses keep each class only at
 * its last position, so that a class shared by several branches comes
 * after all of them. A chain of single superclasses thus shares one
 * sequence and stores nothing, and only classes with several superclasses
 * have a list of their own. The first class above clsPtr that has several
 * superclasses, or the root (which has none), ends the single steps.
 */

static Class *
EndOfSingleSteps(Class *clsPtr)
{
    while (clsPtr->numSuperclasses == 1) {
	clsPtr = clsPtr->superclasses[0];
    }
    return clsPtr;
}

/*
 * Calls visit on each class above clsPtr, in order.
 */

template <typename F>
static void
ForEachAncestor(Class *clsPtr, F visit)
{
    while (clsPtr->numSuperclasses == 1) {
	clsPtr = clsPtr->superclasses[0];
	visit(clsPtr);
    }
    for (int i = 0; i < clsPtr->numAncestors; i++) {
	visit(clsPtr->ancestors[i]);
    }
}

/*
 * Brings the ancestors lists that the sequence above clsPtr uses up to
 * date: the one of the first class above it with several superclasses,
 * and recursively those its own superclasses' sequences use.
 */

static void
ComputeAncestors(Foundation *fPtr, Class *clsPtr)
{
    clsPtr = EndOfSingleSteps(clsPtr);
    if (clsPtr->numSuperclasses == 0 || clsPtr->ancestorsEpoch == fPtr->epoch) {
	return;
    }
    if (clsPtr->numAncestors != 0) {
	VeskFree(clsPtr->ancestors);
    }
    clsPtr->ancestors = NULL;
    clsPtr->numAncestors = 0;

    int total = 0;
    for (int i = 0; i < clsPtr->numSuperclasses; i++) {
	Class *superPtr = clsPtr->superclasses[i];

	ComputeAncestors(fPtr, superPtr);
	total++;
	ForEachAncestor(superPtr, [&total](Class *) { total++; });
    }

    Class **list = (Class **) VeskAlloc(total * sizeof(Class *));
    int length = 0;

    for (int i = 0; i < clsPtr->numSuperclasses; i++) {
	Class *superPtr = clsPtr->superclasses[i];

	list[length++] = superPtr;
	ForEachAncestor(superPtr, [list, &length](Class *ancestorPtr) {
	    list[length++] = ancestorPtr;
	});
    }

    /*
     * Keep the last occurrence of each class: walking from the end, the
     * first time a class is seen it is moved to the back of the kept run.
     * The slot written never lies before the one read.
     */

    Tcl_HashTable seen;
    int kept = length;

    Tcl_InitHashTable(&seen, TCL_ONE_WORD_KEYS);
    for (int i = length - 1; i >= 0; i--) {
	int isNew;

	Tcl_CreateHashEntry(&seen, (char *) list[i], &isNew);
	if (isNew) {
	    list[--kept] = list[i];
	}
    }
    Tcl_DeleteHashTable(&seen);
    memmove(list, list + kept, (length - kept) * sizeof(Class *));
    clsPtr->ancestors = list;
    clsPtr->numAncestors = length - kept;
    clsPtr->ancestorsEpoch = fPtr->epoch;
}

/*
 * Adds one method to the chain being built, or moves the entry it already
 * has (same method, same filter mark) to the end, so that a definition
 * reached again ends up at its last position.
 */

static void
AddMethodToChain(ChainBuilder *bPtr, Method *mPtr, int isFilter,
	Class *declarer)
{
    CallChain *chainPtr = bPtr->chainPtr;

    if (mPtr == NULL || mPtr->type == NULL) {
	return;
    }
    if ((mPtr->flags & METHOD_PRIVATE) && !(chainPtr->flags & CHAIN_PRIVATE)
	    && mPtr->declaringClass != NULL
	    && mPtr->declaringClass != chainPtr->object->selfClass) {
	return;
    }

    int last = chainPtr->numEntries - 1;
    for (int i = bPtr->filterLength; i <= last; i++) {
	ChainEntry *entryPtr = &chainPtr->entries[i];

	if (entryPtr->method == mPtr && entryPtr->isFilter == isFilter) {
	    ChainEntry moved = *entryPtr;

	    memmove(entryPtr, entryPtr + 1, (last - i) * sizeof(ChainEntry));
	    chainPtr->entries[last] = moved;
	    return;
	}
    }

    /*
     * The first four entries live in the record; the fifth moves them to an
     * array of their own, which then grows one entry at a time.
     */

    int count = chainPtr->numEntries;
    if (count == CHAIN_STATIC_ENTRIES) {
	chainPtr->entries = (ChainEntry *) VeskAlloc(
		(count + 1) * sizeof(ChainEntry));
	memcpy(chainPtr->entries, chainPtr->staticEntries,
		count * sizeof(ChainEntry));
    } else if (count > CHAIN_STATIC_ENTRIES) {
	chainPtr->entries = (ChainEntry *) VeskRealloc(chainPtr->entries,
		(count + 1) * sizeof(ChainEntry));
    }
    chainPtr->entries[count].method = mPtr;
    chainPtr->entries[count].isFilter = isFilter;
    chainPtr->entries[count].filterDeclarer = declarer;
    chainPtr->numEntries = count + 1;
}

/*
 * The lookup state after meeting a definition while the state is unsettled:
 * a call that may use non-public methods settles at once; a public-only call
 * settles only on a public definition and stays unsettled otherwise, which
 * tells the caller to stop looking.
 */

static inline int
SettleVisibility(int state, Method *mPtr)
{
    if (!(state & CHAIN_PUBLIC)) {
	return state | SETTLED_ANY;
    }
    if (mPtr->flags & METHOD_PUBLIC) {
	return state | SETTLED_PUBLIC;
    }
    return state;
}

/*
 * The starting state of a walk for a filter or for "unknown": settled when
 * the object defines the name itself, so that export state never matters
 * for such names, and open otherwise.
 */

static int
StartStateFor(Object *oPtr, Tcl_Obj *nameObj)
{
    return Tcl_FindHashEntry(oPtr->methods, (char *) nameObj) != NULL
	    ? SETTLED_ANY : 0;
}

/*
 * Walks a class and its superclasses for the definitions of a name (or for
 * the constructors or destructors, in a chain of that kind). A public-only
 * walk that meets an unexported definition first ends there, without
 * visiting the superclasses of that class.
 */

static void
AddClassMethods(ChainBuilder *bPtr, Class *clsPtr, Tcl_Obj *nameObj,
	int isFilter, int state, Class *declarer)
{
    int special = bPtr->chainPtr->flags & CHAIN_SPECIAL_FLAGS;

    while (1) {
	if (special & CHAIN_CONSTRUCTOR) {
	    AddMethodToChain(bPtr, clsPtr->constructor, isFilter, declarer);
	} else if (special & CHAIN_DESTRUCTOR) {
	    AddMethodToChain(bPtr, clsPtr->destructor, isFilter, declarer);
	} else {
	    Tcl_HashEntry *hPtr = Tcl_FindHashEntry(&clsPtr->methods,
		    (char *) nameObj);

	    if (hPtr != NULL) {
		Method *mPtr = (Method *) Tcl_GetHashValue(hPtr);

		if (!(state & SETTLED_MASK)) {
		    state = SettleVisibility(state, mPtr);
		    if (!(state & SETTLED_MASK)) {
			return;
		    }
		}
		AddMethodToChain(bPtr, mPtr, isFilter, declarer);
	    }
	}
	if (clsPtr->numSuperclasses != 1) {
	    break;
	}
	clsPtr = clsPtr->superclasses[0];
    }
    for (int i = 0; i < clsPtr->numSuperclasses; i++) {
	AddClassMethods(bPtr, clsPtr->superclasses[i], nameObj, isFilter,
		state, declarer);
    }
}

/*
 * The walk over every place that can define a name for the chain's object:
 * the object's mixins, its class's mixins, the mixins of each ancestor of
 * its class, the object itself and the class hierarchy. Each class walk
 * starts from the given state, so what one settles does not carry into the
 * next.
 */

static void
AddImplementations(ChainBuilder *bPtr, Tcl_Obj *nameObj, int isFilter,
	Class *declarer, int state)
{
    Object *oPtr = bPtr->chainPtr->object;
    Class *selfClass = oPtr->selfClass;

    for (int i = 0; i < oPtr->numMixins; i++) {
	AddClassMethods(bPtr, oPtr->mixins[i], nameObj, isFilter, state,
		declarer);
    }
    for (int i = 0; i < selfClass->numMixins; i++) {
	AddClassMethods(bPtr, selfClass->mixins[i], nameObj, isFilter, state,
		declarer);
    }
    ForEachAncestor(selfClass, [=](Class *ancestorPtr) {
	for (int j = 0; j < ancestorPtr->numMixins; j++) {
	    AddClassMethods(bPtr, ancestorPtr->mixins[j], nameObj, isFilter,
		    state, declarer);
	}
    });

    Tcl_HashEntry *hPtr = Tcl_FindHashEntry(oPtr->methods, (char *) nameObj);
    if (hPtr != NULL) {
	AddMethodToChain(bPtr, (Method *) Tcl_GetHashValue(hPtr), isFilter,
		declarer);
    }
    AddClassMethods(bPtr, selfClass, nameObj, isFilter, state, declarer);
}

/*
 * The class-level filter names met so far while a chain is built; the table
 * is made at the first one, since most chains meet none.
 */

typedef struct DoneFilters {
    bool made;
    Tcl_HashTable table;
} DoneFilters;

/*
 * Adds the filters named by a class and its superclasses (depth first), each
 * class-level name once: the first class naming it is its declarer.
 */

static void
AddClassFilters(ChainBuilder *bPtr, DoneFilters *donePtr, Class *clsPtr)
{
    Object *oPtr = bPtr->chainPtr->object;

    while (1) {
	for (int i = 0; i < clsPtr->numFilters; i++) {
	    Tcl_Obj *filterObj = clsPtr->filters[i];
	    int isNew;

	    if (!donePtr->made) {
		Tcl_InitObjHashTable(&donePtr->table);
		donePtr->made = true;
	    }
	    Tcl_CreateHashEntry(&donePtr->table, (char *) filterObj, &isNew);
	    if (isNew) {
		AddImplementations(bPtr, filterObj, 1, clsPtr,
			StartStateFor(oPtr, filterObj));
	    }
	}
	if (clsPtr->numSuperclasses != 1) {
	    break;
	}
	clsPtr = clsPtr->superclasses[0];
    }
    for (int i = 0; i < clsPtr->numSuperclasses; i++) {
	AddClassFilters(bPtr, donePtr, clsPtr->superclasses[i]);
    }
}

/*
 * The filter entries of a chain: those named by the object's mixins, by the
 * object itself (no declarer) and by its class hierarchy.
 */

static void
AddFilters(ChainBuilder *bPtr)
{
    Object *oPtr = bPtr->chainPtr->object;
    DoneFilters done;

    done.made = false;
    for (int i = 0; i < oPtr->numMixins; i++) {
	AddClassFilters(bPtr, &done, oPtr->mixins[i]);
    }
    for (int i = 0; i < oPtr->numFilters; i++) {
	AddImplementations(bPtr, oPtr->filters[i], 1, NULL,
		StartStateFor(oPtr, oPtr->filters[i]));
    }
    AddClassFilters(bPtr, &done, oPtr->selfClass);
    if (done.made) {
	Tcl_DeleteHashTable(&done.table);
    }
}

/*
 * The method entries for a name. A per-object definition, even one that
 * only records visibility, settles visibility for the whole walk; a
 * public-only call naming an unexported per-object method gets nothing.
 */

static void
AddMethods(ChainBuilder *bPtr, Tcl_Obj *nameObj, int flags)
{
    Object *oPtr = bPtr->chainPtr->object;
    int state = flags;
    Tcl_HashEntry *hPtr = Tcl_FindHashEntry(oPtr->methods, (char *) nameObj);

    if (hPtr != NULL) {
	state = SettleVisibility(state, (Method *) Tcl_GetHashValue(hPtr));
	if (!(state & SETTLED_MASK)) {
	    return;
	}
    }
    AddImplementations(bPtr, nameObj, 0, NULL, state);
}

/*
 * Whether a call with these flags would run a method of that name on the
 * object: the method entries of its chain are built as GetCallChain builds
 * them (filters and "unknown" aside) and counted. The method listings
 * (dispatch/listing.cpp) ask this for every name they meet, so that they
 * list exactly what a call would find.
 */

int
MethodNameIsCallable(Foundation *fPtr, Object *oPtr, Tcl_Obj *nameObj,
	int flags)
{
    CallChain chain;

    memset(&chain, 0, sizeof(chain));
    chain.object = oPtr;
    chain.flags = flags & CHAIN_KEPT_FLAGS & ~CHAIN_SPECIAL_FLAGS;
    chain.entries = chain.staticEntries;

    ChainBuilder builder = { &chain, 0 };

    ComputeAncestors(fPtr, oPtr->selfClass);
    AddMethods(&builder, nameObj, chain.flags);
    if (chain.entries != chain.staticEntries) {
	VeskFree(chain.entries);
    }
    return chain.numEntries > 0;
}

/*
 * A copy of a chain that is running, for a call that may use it but not
 * share it: a run owns its chain's position.
 */

static CallChain *
CopyRunningChain(CallChain *chainPtr)
{
    CallChain *copyPtr = VeskAllocRecord(CallChain);

    *copyPtr = *chainPtr;
    copyPtr->index = 0;
    copyPtr->refCount = 1;
    copyPtr->skip = 2;
    copyPtr->isRunning = 0;
    if (chainPtr->entries == chainPtr->staticEntries) {
	copyPtr->entries = copyPtr->staticEntries;
    } else {
	size_t size = chainPtr->numEntries * sizeof(ChainEntry);

	copyPtr->entries = (ChainEntry *) VeskAlloc(size);
	memcpy(copyPtr->entries, chainPtr->entries, size);
    }
    return copyPtr;
}

/*
 * Returns a chain with one reference for the caller. *slotPtrPtr is set to
 * the cache entry that the chain found there was taken out of, or that an
 * outer call of the same name reserved, for the chain to fill when the call
 * has ended (see GiveChainBack in objcmd.cpp); NULL when there is none, and
 * the give-back then makes the entry, and the table, itself: a call that
 * destroys its object (as every "destroy" does) makes neither. The table
 * looked in is the native caller's *cachePtrPtr (none when that is NULL),
 * or, for the object's own commands (a null cachePtrPtr), the one that
 * ObjectChainCache chooses; a dying object caches nothing (its teardown
 * releases its tables). Only callers that cache pass a slot; no table is
 * looked in for the others (constructors, destructors, the description of
 * a chain).
 */

CallChain *
GetCallChain(Tcl_Interp *interp, Object *oPtr, Tcl_Obj *nameObj,
	int flags, Tcl_HashTable **cachePtrPtr, Tcl_HashEntry **slotPtrPtr)
{
    int caching = !(flags & CHAIN_UNCACHED_FLAGS)
	    && !(oPtr->flags & (OBJ_IN_FILTER | OBJ_DYING));
    Tcl_HashEntry *hPtr = NULL;
    CallChain *chainPtr;

    if (slotPtrPtr != NULL) {
	*slotPtrPtr = NULL;
    }

    /*
     * A cached chain is handed out only at rest. One that a run is using
     * (an outer call of the same method, or a call suspended in a
     * coroutine) stays with that run, and this call gets a copy, so that no
     * run moves another's position.
     */

    if (caching) {
	if (nameObj->typePtr == &veskMethodNameType) {
	    chainPtr = (CallChain *) nameObj->internalRep.twoPtrValue.ptr1;
	    if (!ChainIsCurrent(chainPtr, oPtr, flags)) {
		FreeMethodNameRep(nameObj);
	    } else if (chainPtr->isRunning) {
		return CopyRunningChain(chainPtr);
	    } else {
		chainPtr->refCount++;
		return chainPtr;
	    }
	}

	if (cachePtrPtr == NULL && slotPtrPtr != NULL) {
	    cachePtrPtr = ObjectChainCache(oPtr, flags);
	}
	if (cachePtrPtr != NULL && *cachePtrPtr != NULL) {
	    hPtr = Tcl_FindHashEntry(*cachePtrPtr, (char *) nameObj);
	    chainPtr = (hPtr != NULL)
		    ? (CallChain *) Tcl_GetHashValue(hPtr) : NULL;
	    if (chainPtr != NULL) {
		int current = ChainIsCurrent(chainPtr, oPtr, flags);

		if (current && chainPtr->isRunning) {
		    return CopyRunningChain(chainPtr);
		}

		/*
		 * Taken out: the table's reference passes to the caller and
		 * the empty entry is the reservation for its return.
		 */

		Tcl_SetHashValue(hPtr, NULL);
		*slotPtrPtr = hPtr;
		if (current) {
		    return chainPtr;
		}
		ReleaseCallChain(chainPtr);
	    } else if (hPtr != NULL) {
		/*
		 * The reservation of a call still running: whichever of the
		 * two calls returns first fills it.
		 */

		*slotPtrPtr = hPtr;
	    }
	}
    }

    Foundation *fPtr = GetFoundation(interp);

    chainPtr = VeskAllocRecord(CallChain);
    chainPtr->foundation = fPtr;
    chainPtr->object = oPtr;
    chainPtr->objectSerial = oPtr->serial;
    chainPtr->globalEpoch = fPtr->epoch;
    chainPtr->objectEpoch = oPtr->epoch;
    chainPtr->flags = flags & CHAIN_KEPT_FLAGS;
    if (caching && !(oPtr->flags & OBJ_OWN_CHAINS)) {
	chainPtr->sharedClass = oPtr->selfClass;
    }
    chainPtr->refCount = 1;
    chainPtr->skip = 2;
    chainPtr->entries = chainPtr->staticEntries;

    ChainBuilder builder = { chainPtr, 0 };

    ComputeAncestors(fPtr, oPtr->selfClass);
    if (caching) {
	AddFilters(&builder);
    }
    builder.filterLength = chainPtr->numEntries;

    if (flags & CHAIN_SPECIAL_FLAGS) {
	AddClassMethods(&builder, oPtr->selfClass, NULL, 0, flags, NULL);
    } else {
	AddMethods(&builder, nameObj, flags);
	if (chainPtr->numEntries == builder.filterLength) {
	    /*
	     * Not found: "unknown" stands in, whatever its export state,
	     * behind the filters already collected. Such a chain is never
	     * cached, and its epoch of -1 keeps it from ever being reused.
	     */

	    AddImplementations(&builder, fPtr->unknownName, 0, NULL,
		    StartStateFor(oPtr, fPtr->unknownName));
	    chainPtr->flags |= CHAIN_UNKNOWN;
	    chainPtr->globalEpoch = -1;
	}
    }

    /*
     * Constructors and destructors have no fallback; nor has a name when
     * not even "unknown" is defined.
     */

    if (chainPtr->numEntries == builder.filterLength) {
	ReleaseCallChain(chainPtr);
	return NULL;
    }
    return chainPtr;
}
