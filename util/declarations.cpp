/*
 * declarations.cpp --
 *
 *	Each class's option declarations (properties and delegated options),
 *	kept in declaration order as class metadata; what the first one gives
 *	the class: the methods configure and cget, unless it has methods of
 *	those names, and the construction hook for the instances of every
 *	class whose way meets it; and the counter that every declaration
 *	advances, which tells the option tables built from the declarations
 *	when they went stale.
 */

#include "utilInt.h"
#include <atomic>
#include <string.h>

/*
 * Advanced by every declaration in any interpreter: option tables are few
 * and cheap to rebuild, and one counter needs no bookkeeping per class.
 */

static std::atomic<unsigned> declarationGeneration{1};

unsigned
DeclarationGeneration(void)
{
    return declarationGeneration.load(std::memory_order_relaxed);
}

/*
 * The metadata of a class with declarations.
 */

struct DeclarationList {
    PropertyVector items;
};

static void
DeleteDeclarationList(ClientData value)
{
    delete (DeclarationList *) value;
}

/*
 * A copy of the class declares the same options; the records are shared,
 * since they never change.
 */

static ClientData
CloneDeclarationList(ClientData value)
{
    return new DeclarationList(*(DeclarationList *) value);
}

static const MetadataType declarationListType = {
    1, "Vesk::util declarations", DeleteDeclarationList,
    CloneDeclarationList
};

const PropertyVector *
ClassDeclarations(Class *clsPtr)
{
    DeclarationList *listPtr = (DeclarationList *)
	    Tcl_ClassGetMetadata(clsPtr, &declarationListType);

    return listPtr ? &listPtr->items : NULL;
}

/*
 * A name that becomes a variable of the object's namespace may not be
 * empty, qualified or an array element. what is the kind of name in the
 * message ("property", "component"), kind the error code's word.
 */

int
CheckSimpleName(Tcl_Interp *interp, Tcl_Obj *nameObj, const char *what,
	const char *kind)
{
    const char *name = Tcl_GetString(nameObj);

    if (*name != '\0' && strstr(name, "::") == NULL
	    && strchr(name, '(') == NULL) {
	return TCL_OK;
    }
    Tcl_SetObjResult(interp, Tcl_ObjPrintf("bad %s name \"%s\": must be a "
	    "simple variable name", what, name));
    Tcl_SetErrorCode(interp, "VESK", kind, "NAME", name, NULL);
    return TCL_ERROR;
}

/*
 * The class a definition subcommand is defining; NULL with the message
 * (and the code "VESK kind CLASS") when it is defining a plain object, or
 * with the definition context's own error outside a definition.
 */

Class *
DefinedClass(Tcl_Interp *interp, Object **oPtrPtr, const char *message,
	const char *kind)
{
    Object *oPtr = VeskGetDefineCmdContext(interp);
    Class *clsPtr = oPtr ? Tcl_GetObjectAsClass(oPtr) : NULL;

    if (oPtr != NULL && clsPtr == NULL) {
	Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
	Tcl_SetErrorCode(interp, "VESK", kind, "CLASS", NULL);
    }
    *oPtrPtr = oPtr;
    return clsPtr;
}

/*
 * Gives the class a method of the package's own unless it has a method of
 * that name already (of its own: inherited ones do not count).
 */

static void
InstallMethod(Tcl_Interp *interp, Object *classObjPtr, Class *clsPtr,
	const MethodType *typePtr)
{
    ObjRef nameObj(Tcl_NewStringObj(typePtr->name, -1));
    Tcl_Obj *described = VeskDescribeCallChain(interp, NULL, clsPtr,
	    nameObj.get(), 1);
    ObjRef held(described);
    Tcl_Obj **entries;
    int count;

    Tcl_ListObjGetElements(NULL, described, &count, &entries);
    for (int i = 0; i < count; i++) {
	Tcl_Obj *kindObj, *declarerObj;

	Tcl_ListObjIndex(NULL, entries[i], 0, &kindObj);
	Tcl_ListObjIndex(NULL, entries[i], 1, &declarerObj);
	if (strcmp(Tcl_GetString(kindObj), "method") == 0
		&& Tcl_GetObjectFromObj(interp, declarerObj) == classObjPtr) {
	    return;
	}
    }
    Tcl_ResetResult(interp);
    Tcl_NewClassMethod(interp, clsPtr, nameObj.get(), 1, typePtr, NULL);
}

/*
 * Declares an option of the class, or declares it again in the place of
 * its first declaration.
 */

int
DeclareOption(Tcl_Interp *interp, Object *classObjPtr, Class *clsPtr,
	const PropertyRef &prop)
{
    DeclarationList *listPtr = (DeclarationList *)
	    Tcl_ClassGetMetadata(clsPtr, &declarationListType);

    if (listPtr == NULL) {
	InstallMethod(interp, classObjPtr, clsPtr, &configureMethodType);
	InstallMethod(interp, classObjPtr, clsPtr, &cgetMethodType);
	listPtr = new DeclarationList;
	Tcl_ClassSetMetadata(clsPtr, &declarationListType, listPtr);
	VeskSetClassConstructHook(interp, clsPtr, &propertyConstructHook);
    }
    declarationGeneration.fetch_add(1, std::memory_order_relaxed);

    const char *option = Tcl_GetString(prop->option.get());

    for (PropertyRef &old : listPtr->items) {
	if (strcmp(Tcl_GetString(old->option.get()), option) == 0) {
	    old = prop;
	    return TCL_OK;
	}
    }
    listPtr->items.push_back(prop);
    return TCL_OK;
}
