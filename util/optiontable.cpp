/*
 * optiontable.cpp --
 *
 *	The option table of an object's way: the options its classes declare
 *	(its class and that class's superclasses, their class mixins and the
 *	object's own mixins), merged in listing order. The class graph is read
 *	through the extension table, without introspection. A table is built
 *	once and kept with the stamps it was built under: on the class (as
 *	metadata) for the objects without mixins of their own, which share
 *	it, and on the object for one with mixins. It is rebuilt when a stamp
 *	differs: the interpreter's global epoch (superclasses, class mixins),
 *	the object's epoch (its mixins, its class) or the declaration
 *	generation (a property or delegated option declared anywhere).
 */

#include "utilInt.h"
#include <string.h>

/*
 * The metadata holds one reference to its table, made with it in
 * BuildOptionTable; calls that run scripts hold their own.
 */

static void
ReleaseOptionTable(ClientData value)
{
    OptionTable *tablePtr = (OptionTable *) value;

    if (--tablePtr->refCount == 0) {
	delete tablePtr;
    }
}

/*
 * No clone: a copy's table is built for the copy when first needed.
 */

static const MetadataType optionTableType = {
    1, "Vesk::util option table", ReleaseOptionTable, NULL
};

/*
 * The classes of an object's way in listing order: every class after its
 * superclasses (siblings in declaration order), the class hierarchy first,
 * then the class mixins of its classes, then the object's own mixins.
 */

class WayBuilder {
public:
    std::vector<Class *> way;

    void Build(Object *oPtr, Class *selfClass) {
	int count;

	Place(selfClass);
	for (size_t i = 0, n = way.size(); i < n; i++) {
	    Class *const *mixins = VeskClassMixins(way[i], &count);

	    PlaceAll(mixins, count);
	}
	Class *const *mixins = VeskObjectMixins(oPtr, &count);
	PlaceAll(mixins, count);
    }

private:
    void Place(Class *clsPtr) {
	for (Class *seenPtr : way) {
	    if (seenPtr == clsPtr) {
		return;
	    }
	}
	int count;
	Class *const *supers = VeskClassSuperclasses(clsPtr, &count);

	PlaceAll(supers, count);
	way.push_back(clsPtr);
    }

    /*
     * No script runs during the walk, so the graph's own arrays are read in
     * place. Superclasses never form a cycle (definitions refuse one).
     */

    void PlaceAll(Class *const *classes, int count) {
	for (int i = 0; i < count; i++) {
	    Place(classes[i]);
	}
    }
};

/*
 * An option declared again further along the way (by a subclass or a
 * mixin) keeps the place of its first declaration and takes the
 * attributes of the last one.
 */

static OptionTable *
BuildOptionTable(Object *oPtr, const VeskObjectState &state)
{
    WayBuilder builder;
    OptionTable *tablePtr = new OptionTable;

    builder.Build(oPtr, state.selfClass);
    for (Class *clsPtr : builder.way) {
	const PropertyVector *declared = ClassDeclarations(clsPtr);

	if (declared == NULL) {
	    continue;
	}
	for (const PropertyRef &prop : *declared) {
	    const char *option = Tcl_GetString(prop->option.get());
	    PropertyVector &options = tablePtr->options;
	    size_t i = 0;

	    while (i < options.size()
		    && strcmp(Tcl_GetString(options[i]->option.get()), option)) {
		i++;
	    }
	    if (i < options.size()) {
		options[i] = prop;
	    } else {
		options.push_back(prop);
	    }
	}
    }
    for (const PropertyRef &prop : tablePtr->options) {
	tablePtr->hasWildcard = tablePtr->hasWildcard || prop->IsWildcard();
    }
    tablePtr->selfClass = state.selfClass;
    tablePtr->globalEpoch = state.globalEpoch;
    tablePtr->objectEpoch = state.objectEpoch;
    tablePtr->generation = DeclarationGeneration();
    tablePtr->refCount = 1;		/* The metadata's. */
    return tablePtr;
}

/*
 * The table is valid until the next script runs; a caller that runs
 * scripts holds it with an OptionTableRef.
 */

OptionTable *
OptionTableFor(Tcl_Interp *interp, Object *oPtr)
{
    VeskObjectState state;

    VeskGetObjectState(interp, oPtr, &state);

    bool shared = (state.numMixins == 0);
    OptionTable *tablePtr = (OptionTable *) (shared
	    ? Tcl_ClassGetMetadata(state.selfClass, &optionTableType)
	    : Tcl_ObjectGetMetadata(oPtr, &optionTableType));

    if (tablePtr != NULL && tablePtr->selfClass == state.selfClass
	    && tablePtr->globalEpoch == state.globalEpoch
	    && (shared || tablePtr->objectEpoch == state.objectEpoch)
	    && tablePtr->generation == DeclarationGeneration()) {
	return tablePtr;
    }
    tablePtr = BuildOptionTable(oPtr, state);
    if (shared) {
	Tcl_ClassSetMetadata(state.selfClass, &optionTableType, tablePtr);
    } else {
	Tcl_ObjectSetMetadata(oPtr, &optionTableType, tablePtr);
    }
    return tablePtr;
}
