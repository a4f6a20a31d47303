/*
 * lists_test.cpp --
 *
 *	The growable arrays of the class graph: capacity from eight doubling,
 *	removal by moving the last entry into the freed slot with its listing
 *	following it, capacity never shrinking, detached arrays forgotten by
 *	their members, and the whole-relation setters keeping every listing
 *	true.
 */

#include "fixture.h"
#include <algorithm>
#include <random>
#include <vector>

namespace {

/*
 * Class records with nothing but their lists in use, and objects that are
 * only addresses, all of class cls.
 */

struct ListFixture {
    Class cls{}, other{};
    Object objects[20]{};

    ListFixture() {
	for (Object &o : objects) {
	    o.selfClass = &cls;
	}
    }
    ~ListFixture() {
	for (Object &o : objects) {
	    VeskFree(o.mixins);
	}
	for (Class *c : {&cls, &other}) {
	    VeskFree(c->instances);
	    VeskFree(c->subclasses);
	    VeskFree(c->mixinUsers);
	    VeskFree(c->superclasses);
	    VeskFree(c->mixins);
	}
    }
    std::vector<Object *> Instances(const Class &c) const {
	return std::vector<Object *>(c.instances, c.instances + c.numInstances);
    }
    Object *O(int i) { return &objects[i]; }
    void Link(int i) { LinkInstance(O(i), &cls, &O(i)->classListing); }
    void Unlink(int i) { UnlinkInstance(O(i), &cls, &O(i)->classListing); }
    void SetMixins(Object *oPtr, std::vector<Class *> mixins) {
	Class **array = NewClassArray((int) mixins.size());
	std::copy(mixins.begin(), mixins.end(), array);
	SetObjectMixins(oPtr, (int) mixins.size(), array);
    }
};

/*
 * Every entry of every instance array is found where its listing says.
 */

void
ExpectListingsTrue(const Class &c)
{
    std::vector<int> seen(c.numInstances, 0);

    for (int i = 0; i < c.numInstances; i++) {
	Object *oPtr = c.instances[i];
	int found = (oPtr->selfClass == &c && oPtr->classListing == i + 1);
	int *listings = ClassArrayListings(oPtr->mixins, oPtr->numMixins);

	for (int j = 0; j < oPtr->numMixins; j++) {
	    found += (oPtr->mixins[j] == &c && listings[j] == i + 1);
	}
	EXPECT_EQ(found, 1) << "entry " << i;
    }
}

}

TEST(VeskLists, AppendStartsAtEightAndDoubles)
{
    ListFixture f;

    f.Link(0);
    EXPECT_EQ(f.cls.sizeInstances, 8);
    for (int i = 1; i < 8; i++) {
	f.Link(i);
    }
    EXPECT_EQ(f.cls.sizeInstances, 8);
    f.Link(8);
    EXPECT_EQ(f.cls.sizeInstances, 16);
    for (int i = 9; i < 17; i++) {
	f.Link(i);
    }
    EXPECT_EQ(f.cls.sizeInstances, 32);
    ASSERT_EQ(f.cls.numInstances, 17);
    for (int i = 0; i < 17; i++) {
	EXPECT_EQ(f.cls.instances[i], f.O(i));
	EXPECT_EQ(f.O(i)->classListing, i + 1);
    }

    for (int i = 0; i < 17; i++) {
	f.Unlink(i);
	EXPECT_EQ(f.O(i)->classListing, 0);
    }
    EXPECT_EQ(f.cls.numInstances, 0);
    EXPECT_EQ(f.cls.sizeInstances, 32) << "capacity never shrinks";
}

TEST(VeskLists, RemovalMovesLastEntryIntoTheSlot)
{
    struct Case {
	std::vector<int> before;
	int remove;
	std::vector<int> after;
    } cases[] = {
	{{0, 1, 2}, 0, {2, 1}},		/* first: last entry moves in */
	{{0, 1, 2}, 2, {0, 1}},		/* last: nothing moves */
	{{0, 1, 2}, 1, {0, 2}},
	{{0, 1, 2}, 5, {0, 1, 2}},	/* not listed: nothing changes */
	{{}, 3, {}},
    };

    for (const Case &c : cases) {
	ListFixture f;
	for (int i : c.before) {
	    f.Link(i);
	}
	int sizeBefore = f.cls.sizeInstances;
	int countBefore = f.cls.numInstances;
	f.Unlink(c.remove);

	std::vector<Object *> want;
	for (int i : c.after) {
	    want.push_back(f.O(i));
	}
	EXPECT_EQ(f.Instances(f.cls), want) << "removing " << c.remove;
	EXPECT_EQ(f.cls.sizeInstances, sizeBefore);
	ExpectListingsTrue(f.cls);
	if (f.cls.numInstances < countBefore) {
	    EXPECT_EQ(f.cls.instances[f.cls.numInstances], nullptr)
		    << "the vacated slot is cleared";
	}
    }
}

/*
 * Removals in any order, with objects listed once for their class and
 * again for mixins naming the same class twice, leave every listing true:
 * the entry that moves takes its own listing along, not another of the
 * same object's.
 */

TEST(VeskLists, ListingsStayTrueThroughRemovalsInAnyOrder)
{
    ListFixture f;
    std::mt19937 random(16);

    for (int i = 0; i < 20; i++) {
	f.O(i)->selfClass = &f.other;
	f.SetMixins(f.O(i), {&f.cls, &f.cls});
	LinkInstance(f.O(i), &f.other, &f.O(i)->classListing);
    }
    ASSERT_EQ(f.cls.numInstances, 40);
    ExpectListingsTrue(f.cls);
    ExpectListingsTrue(f.other);

    std::vector<int> order(20);
    for (int i = 0; i < 20; i++) {
	order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), random);
    int left = 40;
    for (int i : order) {
	f.SetMixins(f.O(i), {&f.cls});
	left--;
	ASSERT_EQ(f.cls.numInstances, left);
	ExpectListingsTrue(f.cls);
    }
    std::shuffle(order.begin(), order.end(), random);
    for (int i : order) {
	f.SetMixins(f.O(i), {});
	UnlinkInstance(f.O(i), &f.other, &f.O(i)->classListing);
	ExpectListingsTrue(f.cls);
	ExpectListingsTrue(f.other);
    }
    EXPECT_EQ(f.cls.numInstances, 0);
    EXPECT_EQ(f.other.numInstances, 0);
}

TEST(VeskLists, DetachedMembersForgetTheirListings)
{
    ListFixture f;

    for (int i = 0; i < 3; i++) {
	f.Link(i);
    }
    f.SetMixins(f.O(1), {&f.other, &f.cls});

    int count;
    Object **detached = DetachInstances(&f.cls, &count);

    ASSERT_EQ(count, 3);
    EXPECT_EQ(f.cls.numInstances, 0);
    EXPECT_EQ(f.cls.instances, nullptr);
    for (int i = 0; i < 3; i++) {
	EXPECT_EQ(f.O(i)->classListing, 0);
    }
    EXPECT_EQ(ClassArrayListings(f.O(1)->mixins, 2)[1], 0);
    EXPECT_EQ(ClassArrayListings(f.O(1)->mixins, 2)[0], 1)
	    << "listings under other classes stay";

    /* A record listed anew after the detach is found where it now is. */
    f.Link(2);
    f.Unlink(0);
    f.Unlink(1);
    EXPECT_EQ(f.Instances(f.cls), std::vector<Object *>{f.O(2)});
    ExpectListingsTrue(f.cls);
    VeskFree(detached);
}

TEST(VeskLists, ChangingTheClassMovesMixinListings)
{
    ListFixture f;
    Object *o = f.O(0);

    f.Link(0);
    f.SetMixins(o, {&f.other, &f.cls, &f.other});
    ASSERT_EQ(f.Instances(f.cls), std::vector<Object *>{o});
    ASSERT_EQ(f.other.numInstances, 2);

    SetObjectClass(o, &f.other);
    EXPECT_EQ(o->selfClass, &f.other);
    EXPECT_EQ(f.Instances(f.other), std::vector<Object *>{o})
	    << "the class listing replaces the two mixin listings";
    EXPECT_EQ(f.Instances(f.cls), std::vector<Object *>{o})
	    << "the mixin naming the old class is listed now";
    ExpectListingsTrue(f.cls);
    ExpectListingsTrue(f.other);

    SetObjectClass(o, &f.cls);
    EXPECT_EQ(f.cls.numInstances, 1);
    EXPECT_EQ(f.other.numInstances, 2);
    ExpectListingsTrue(f.cls);
    ExpectListingsTrue(f.other);
}

TEST(VeskLists, PairedHelpersUseTheirOwnLists)
{
    ListFixture f;
    Class &a = f.other, &b = f.cls;
    Class **supers = NewClassArray(1);
    Class **mixins = NewClassArray(2);

    supers[0] = &b;
    mixins[0] = &b;
    mixins[1] = &b;
    SetSuperclasses(&a, 1, supers);
    SetClassMixins(&a, 2, mixins);
    ASSERT_EQ(b.numSubclasses, 1);
    EXPECT_EQ(b.subclasses[0], &a);
    ASSERT_EQ(b.numMixinUsers, 2);
    EXPECT_EQ(b.sizeMixinUsers, 8);
    EXPECT_EQ(ClassArrayListings(a.mixins, 2)[1], 2);

    UnlinkMixinUser(&a, &b, &ClassArrayListings(a.mixins, 2)[0]);
    ASSERT_EQ(b.numMixinUsers, 1);
    EXPECT_EQ(ClassArrayListings(a.mixins, 2)[1], 1)
	    << "the moved entry's listing follows it";
    SetSuperclasses(&a, 0, nullptr);
    EXPECT_EQ(b.numSubclasses, 0);
    EXPECT_EQ(a.numSubclasses, 0);
    EXPECT_EQ(a.numMixinUsers, 0);
    EXPECT_EQ(b.numMixinUsers, 1);
}
