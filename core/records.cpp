/*
 * records.cpp --
 *
 *	The per-interpreter Foundation lookup and the helpers that keep the
 *	paired lists of the class graph in step. The three growable arrays
 *	(instances, subclasses, mixinUsers) start at eight entries and double,
 *	never shrink, and lose an entry by moving the last one into its slot;
 *	each member keeps its listing (where it is in the array), so that
 *	linking and unlinking take constant time.
 */

#include "veskPrivate.h"

/*
 * Every method call needs the Foundation, and the associated-data lookup
 * hashes its string key each time, so each thread remembers the last
 * interpreter it asked for. An interpreter is only used by the thread that
 * made it, and ForgetFoundation (called as the Foundation is released, on
 * that thread) clears the entry, so it never names a freed record. The
 * entry takes the initial-exec model: its 16 bytes come from the static TLS
 * that the C library keeps for modules loaded later, so reading it calls
 * nothing, and no dynamic TLS block of the library is left behind once Tcl
 * unloads it (LeakSanitizer's exit scan reads those and fails on them).
 */

static thread_local struct {
    Tcl_Interp *interp;
    Foundation *fPtr;
} lastFoundation __attribute__((tls_model("initial-exec")));

Foundation *
GetFoundation(Tcl_Interp *interp)
{
    if (interp == lastFoundation.interp) {
	return lastFoundation.fPtr;
    }

    /*
     * No association (not loaded, or already released while the
     * interpreter is being deleted) is not remembered.
     */

    Foundation *fPtr = (Foundation *)
	    Tcl_GetAssocData(interp, VESK_FOUNDATION_KEY, NULL);

    if (fPtr != NULL) {
	lastFoundation.interp = interp;
	lastFoundation.fPtr = fPtr;
    }
    return fPtr;
}

void
ForgetFoundation(Tcl_Interp *interp)
{
    if (interp == lastFoundation.interp) {
	lastFoundation.interp = NULL;
	lastFoundation.fPtr = NULL;
    }
}

/*
 * One of the namespaces the Foundation names (::ka, ::ka::define,
 * ::ka::Helpers), or NULL once a script has deleted it. The namespace's
 * delete callback clears the Foundation's field (core/bootstrap.cpp), so a
 * field still set names a record that Tcl has not freed, whose flags tell
 * whether a deletion is under way (a namespace that frames keep alive is
 * dying before its callback runs).
 */

Tcl_Namespace *
LiveSystemNamespace(Tcl_Namespace *nsPtr)
{
    if (nsPtr == NULL
	    || (((Namespace *) nsPtr)->flags & (NS_DYING | NS_DEAD))) {
	return NULL;
    }
    return nsPtr;
}

/*
 * The arrays of classes that a record is listed under (an object's mixins,
 * a class's superclasses and mixins) are allocated by NewClassArray with one
 * listing per entry behind the class pointers: 1 + the index at which the
 * record appears in that class's growable array, or 0 while it is not
 * listed there. The listing makes every removal a constant-time operation
 * whatever the size of the array, which a teardown of many objects or
 * classes in any order relies on.
 */

Class **
NewClassArray(int count)
{
    if (count == 0) {
	return NULL;
    }
    size_t size = (sizeof(Class *) + sizeof(int)) * (size_t) count;
    Class **array = (Class **) VeskAlloc(size);

    memset(array, 0, size);
    return array;
}

int *
ClassArrayListings(Class **array, int count)
{
    return (array == NULL) ? NULL : (int *) (array + count);
}

/*
 * Where a member listed at index+1 == listing in one of the growable arrays
 * of clsPtr keeps that listing: an object's own class listing or the one of
 * one of its per-object mixins, a class's listing under one of its
 * superclasses or class mixins. Listings are unique within one array, so
 * the number finds the one entry even when the member is listed several
 * times.
 */

static int *
FindListing(int count, Class **array, Class *clsPtr, int listing)
{
    int *listings = ClassArrayListings(array, count);

    for (int i = 0; i < count; i++) {
	if (array[i] == clsPtr && listings[i] == listing) {
	    return &listings[i];
	}
    }
    Tcl_Panic("a listed record does not know its listing");
    return NULL;
}

static int *
InstanceListing(Object *oPtr, Class *clsPtr, int listing)
{
    if (oPtr->selfClass == clsPtr && oPtr->classListing == listing) {
	return &oPtr->classListing;
    }
    return FindListing(oPtr->numMixins, oPtr->mixins, clsPtr, listing);
}

static int *
SubclassListing(Class *subPtr, Class *superPtr, int listing)
{
    return FindListing(subPtr->numSuperclasses, subPtr->superclasses,
	    superPtr, listing);
}

static int *
MixinUserListing(Class *userPtr, Class *mixinPtr, int listing)
{
    return FindListing(userPtr->numMixins, userPtr->mixins, mixinPtr,
	    listing);
}

/*
 * Appends elemPtr to a growable array and records where in *listingPtr.
 * The capacity doubles from eight, so appending N entries costs O(N).
 */

template <typename T>
static void
AppendToGrowable(int *numPtr, int *sizePtr, T ***arrayPtr, T *elemPtr,
	int *listingPtr)
{
    assert(*listingPtr == 0);
    if (*numPtr >= *sizePtr) {
	*sizePtr = (*sizePtr == 0) ? 8 : 2 * *sizePtr;
	*arrayPtr = (T **) VeskRealloc(*arrayPtr,
		sizeof(T *) * (size_t) *sizePtr);
    }
    (*arrayPtr)[(*numPtr)++] = elemPtr;
    *listingPtr = *numPtr;
}

/*
 * Removes the entry *listingPtr names, if any, and clears the listing; the
 * old last entry takes the freed slot and its listing follows it. The
 * capacity stays.
 */

template <typename T>
static void
RemoveFromGrowable(int *numPtr, T **array, T *elemPtr, int *listingPtr,
	Class *clsPtr, int *(*listingOf)(T *, Class *, int))
{
    int index = *listingPtr - 1;

    if (index < 0) {
	return;
    }
    assert(index < *numPtr && array[index] == elemPtr);
    (void) elemPtr;
    *listingPtr = 0;

    int last = --*numPtr;

    if (index < last) {
	T *movedPtr = array[last];

	array[index] = movedPtr;
	*listingOf(movedPtr, clsPtr, last + 1) = index + 1;
    }
    array[last] = NULL;
}

void
LinkInstance(Object *oPtr, Class *clsPtr, int *listingPtr)
{
    AppendToGrowable(&clsPtr->numInstances, &clsPtr->sizeInstances,
	    &clsPtr->instances, oPtr, listingPtr);
}

void
UnlinkInstance(Object *oPtr, Class *clsPtr, int *listingPtr)
{
    RemoveFromGrowable(&clsPtr->numInstances, clsPtr->instances, oPtr,
	    listingPtr, clsPtr, InstanceListing);
}

void
LinkSubclass(Class *subPtr, Class *superPtr, int *listingPtr)
{
    AppendToGrowable(&superPtr->numSubclasses, &superPtr->sizeSubclasses,
	    &superPtr->subclasses, subPtr, listingPtr);
}

void
UnlinkSubclass(Class *subPtr, Class *superPtr, int *listingPtr)
{
    RemoveFromGrowable(&superPtr->numSubclasses, superPtr->subclasses,
	    subPtr, listingPtr, superPtr, SubclassListing);
}

void
LinkMixinUser(Class *userPtr, Class *mixinPtr, int *listingPtr)
{
    AppendToGrowable(&mixinPtr->numMixinUsers, &mixinPtr->sizeMixinUsers,
	    &mixinPtr->mixinUsers, userPtr, listingPtr);
}

void
UnlinkMixinUser(Class *userPtr, Class *mixinPtr, int *listingPtr)
{
    RemoveFromGrowable(&mixinPtr->numMixinUsers, mixinPtr->mixinUsers,
	    userPtr, listingPtr, mixinPtr, MixinUserListing);
}

/*
 * The listings a record has under clsPtr in a counted array of classes are
 * cleared; the record no longer appears in clsPtr's array.
 */

static void
ForgetListings(int count, Class **array, Class *clsPtr)
{
    int *listings = ClassArrayListings(array, count);

    for (int i = 0; i < count; i++) {
	if (array[i] == clsPtr) {
	    listings[i] = 0;
	}
    }
}

/*
 * Takes a growable array from its class: the class is left with an empty
 * one, and every member forgets its listings in it, so that a member
 * unlinking itself later (while the cascade destroys it, say) finds nothing
 * to remove. The caller owns and frees the returned array.
 */

template <typename T>
static T **
DetachGrowable(int *numPtr, int *sizePtr, T ***arrayPtr, int *countPtr,
	Class *clsPtr, void (*forget)(T *, Class *))
{
    T **array = *arrayPtr;

    *countPtr = *numPtr;
    for (int i = 0; i < *numPtr; i++) {
	forget(array[i], clsPtr);
    }
    *numPtr = 0;
    *sizePtr = 0;
    *arrayPtr = NULL;
    return array;
}

static void
ForgetInstance(Object *oPtr, Class *clsPtr)
{
    if (oPtr->selfClass == clsPtr) {
	oPtr->classListing = 0;
    }
    ForgetListings(oPtr->numMixins, oPtr->mixins, clsPtr);
}

static void
ForgetSubclass(Class *subPtr, Class *superPtr)
{
    ForgetListings(subPtr->numSuperclasses, subPtr->superclasses, superPtr);
}

static void
ForgetMixinUser(Class *userPtr, Class *mixinPtr)
{
    ForgetListings(userPtr->numMixins, userPtr->mixins, mixinPtr);
}

Object **
DetachInstances(Class *clsPtr, int *countPtr)
{
    return DetachGrowable(&clsPtr->numInstances, &clsPtr->sizeInstances,
	    &clsPtr->instances, countPtr, clsPtr, ForgetInstance);
}

Class **
DetachSubclasses(Class *clsPtr, int *countPtr)
{
    return DetachGrowable(&clsPtr->numSubclasses, &clsPtr->sizeSubclasses,
	    &clsPtr->subclasses, countPtr, clsPtr, ForgetSubclass);
}

Class **
DetachMixinUsers(Class *clsPtr, int *countPtr)
{
    return DetachGrowable(&clsPtr->numMixinUsers, &clsPtr->sizeMixinUsers,
	    &clsPtr->mixinUsers, countPtr, clsPtr, ForgetMixinUser);
}

/*
 * Whole-relation changes. Each takes ownership of an array made by
 * NewClassArray (NULL when count is 0), unlinks the record from the classes
 * of the array it replaces, frees that one and links the record into the
 * new classes. An object is listed among the instances of each per-object
 * mixin other than its own class, where it is listed already.
 */

template <typename T>
static void
ReplaceClassArray(T *recordPtr, int *numPtr, Class ***arrayPtr, int count,
	Class **array, void (*unlink)(T *, Class *, int *),
	void (*link)(T *, Class *, int *), Class *unlistedPtr)
{
    int *listings = ClassArrayListings(*arrayPtr, *numPtr);

    for (int i = 0; i < *numPtr; i++) {
	unlink(recordPtr, (*arrayPtr)[i], &listings[i]);
    }
    if (*arrayPtr != NULL) {
	VeskFree(*arrayPtr);
    }
    *arrayPtr = array;
    *numPtr = count;
    listings = ClassArrayListings(array, count);
    for (int i = 0; i < count; i++) {
	if (array[i] != unlistedPtr) {
	    link(recordPtr, array[i], &listings[i]);
	}
    }
}

void
SetObjectMixins(Object *oPtr, int count, Class **mixins)
{
    ReplaceClassArray(oPtr, &oPtr->numMixins, &oPtr->mixins, count, mixins,
	    UnlinkInstance, LinkInstance, oPtr->selfClass);
}

void
SetClassMixins(Class *clsPtr, int count, Class **mixins)
{
    ReplaceClassArray(clsPtr, &clsPtr->numMixins, &clsPtr->mixins, count,
	    mixins, UnlinkMixinUser, LinkMixinUser, NULL);
}

void
SetSuperclasses(Class *clsPtr, int count, Class **supers)
{
    ReplaceClassArray(clsPtr, &clsPtr->numSuperclasses,
	    &clsPtr->superclasses, count, supers, UnlinkSubclass,
	    LinkSubclass, NULL);
}

/*
 * Gives an object another class. Mixins naming the new class lose their
 * listings there (the class listing takes over), and mixins naming the old
 * one gain theirs.
 */

void
SetObjectClass(Object *oPtr, Class *clsPtr)
{
    int *listings = ClassArrayListings(oPtr->mixins, oPtr->numMixins);
    Class *oldPtr = oPtr->selfClass;

    for (int i = 0; i < oPtr->numMixins; i++) {
	if (oPtr->mixins[i] == clsPtr) {
	    UnlinkInstance(oPtr, clsPtr, &listings[i]);
	}
    }
    UnlinkInstance(oPtr, oldPtr, &oPtr->classListing);
    oPtr->selfClass = clsPtr;
    LinkInstance(oPtr, clsPtr, &oPtr->classListing);
    for (int i = 0; i < oPtr->numMixins; i++) {
	if (oPtr->mixins[i] == oldPtr) {
	    LinkInstance(oPtr, oldPtr, &listings[i]);
	}
    }
}
