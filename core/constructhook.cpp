/*
 * constructhook.cpp --
 *
 *	Construction hooks set per class (extension table): a client names a
 *	hook for a class, and Tcl_NewObjectInstance calls it for the instances
 *	of every class whose way meets that class: the class itself, its
 *	subclasses and the classes it is mixed into. Each class caches the
 *	distinct hooks of its instances' way, stamped with the Foundation's
 *	epoch (which advances with every change of superclasses and mixins)
 *	and its hookEpoch (which advances with every hook set), so that a
 *	class whose way has no hook pays two comparisons per creation,
 *	whatever other classes have.
 */

#include "veskPrivate.h"
#include <vector>

void
VeskSetClassConstructHook(Tcl_Interp *interp, Class *clsPtr,
	const VeskConstructHook *hookPtr)
{
    if (clsPtr->constructHook != hookPtr) {
	clsPtr->constructHook = hookPtr;
	GetFoundation(interp)->hookEpoch++;
    }
}

void
ForgetWayHooks(Class *clsPtr)
{
    if (clsPtr->wayHooks != NULL) {
	VeskFree(clsPtr->wayHooks);
	clsPtr->wayHooks = NULL;
    }
    clsPtr->numWayHooks = 0;
}

/*
 * Collects the hooks of a class, its superclasses and mixins, depth first,
 * each class visited once; the graph may hold cycles through mixins.
 */

static void
CollectWayHooks(Class *clsPtr, std::vector<Class *> &visited,
	std::vector<const VeskConstructHook *> &hooks)
{
    for (Class *seenPtr : visited) {
	if (seenPtr == clsPtr) {
	    return;
	}
    }
    visited.push_back(clsPtr);
    if (clsPtr->constructHook != NULL) {
	bool known = false;

	for (const VeskConstructHook *hookPtr : hooks) {
	    known = known || (hookPtr == clsPtr->constructHook);
	}
	if (!known) {
	    hooks.push_back(clsPtr->constructHook);
	}
    }
    for (int i = 0; i < clsPtr->numSuperclasses; i++) {
	CollectWayHooks(clsPtr->superclasses[i], visited, hooks);
    }
    for (int i = 0; i < clsPtr->numMixins; i++) {
	CollectWayHooks(clsPtr->mixins[i], visited, hooks);
    }
}

const VeskConstructHook *const *
ClassWayHooks(Foundation *fPtr, Class *clsPtr, int *countPtr)
{
    if (clsPtr->wayHooksEpoch != fPtr->epoch
	    || clsPtr->wayHooksHookEpoch != fPtr->hookEpoch) {
	ForgetWayHooks(clsPtr);

	/*
	 * Until a hook has ever been set, no class has one to collect.
	 */

	if (fPtr->hookEpoch != 0) {
	    std::vector<Class *> visited;
	    std::vector<const VeskConstructHook *> hooks;

	    CollectWayHooks(clsPtr, visited, hooks);
	    if (!hooks.empty()) {
		size_t size = hooks.size() * sizeof(VeskConstructHook *);

		clsPtr->wayHooks = (const VeskConstructHook **)
			VeskAlloc(size);
		memcpy(clsPtr->wayHooks, hooks.data(), size);
		clsPtr->numWayHooks = (int) hooks.size();
	    }
	}
	clsPtr->wayHooksEpoch = fPtr->epoch;
	clsPtr->wayHooksHookEpoch = fPtr->hookEpoch;
    }
    *countPtr = clsPtr->numWayHooks;
    return clsPtr->wayHooks;
}
