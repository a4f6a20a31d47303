/*
 * lists_test.cpp --
 *
 *	The growable arrays of the class graph: growth by eight, removal by
 *	moving the last entry into the freed slot, capacity never shrinking.
 */

#include "fixture.h"
#include <vector>

namespace {

/*
 * A class record with nothing but its instance list in use, and objects
 * that are only addresses.
 */

struct ListFixture {
    Class cls{};
    Object objects[20]{};

    ~ListFixture() {
	if (cls.instances != nullptr) {
	    VeskFree(cls.instances);
	}
    }
    std::vector<Object *> Instances() const {
	return std::vector<Object *>(cls.instances,
		cls.instances + cls.numInstances);
    }
    Object *O(int i) { return &objects[i]; }
};

}

TEST(VeskLists, AppendGrowsByEightAndKeepsOrder)
{
    ListFixture f;

    LinkInstance(f.O(0), &f.cls);
    EXPECT_EQ(f.cls.sizeInstances, 8);
    for (int i = 1; i < 8; i++) {
	LinkInstance(f.O(i), &f.cls);
    }
    EXPECT_EQ(f.cls.sizeInstances, 8);
    LinkInstance(f.O(8), &f.cls);
    EXPECT_EQ(f.cls.sizeInstances, 16);
    ASSERT_EQ(f.cls.numInstances, 9);
    for (int i = 0; i < 9; i++) {
	EXPECT_EQ(f.cls.instances[i], f.O(i));
    }

    for (int i = 0; i < 9; i++) {
	UnlinkInstance(f.O(i), &f.cls);
    }
    EXPECT_EQ(f.cls.numInstances, 0);
    EXPECT_EQ(f.cls.sizeInstances, 16) << "capacity never shrinks";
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
	{{0, 1, 2}, 5, {0, 1, 2}},	/* absent: nothing changes */
	{{0, 1, 0, 2}, 0, {2, 1, 0}},	/* only the first occurrence */
	{{}, 3, {}},
    };

    for (const Case &c : cases) {
	ListFixture f;
	for (int i : c.before) {
	    LinkInstance(f.O(i), &f.cls);
	}
	int sizeBefore = f.cls.sizeInstances;
	int countBefore = f.cls.numInstances;
	UnlinkInstance(f.O(c.remove), &f.cls);

	std::vector<Object *> want;
	for (int i : c.after) {
	    want.push_back(f.O(i));
	}
	EXPECT_EQ(f.Instances(), want) << "removing " << c.remove;
	EXPECT_EQ(f.cls.sizeInstances, sizeBefore);
	if (f.cls.numInstances < countBefore) {
	    EXPECT_EQ(f.cls.instances[f.cls.numInstances], nullptr)
		    << "the vacated slot is cleared";
	}
    }
}

TEST(VeskLists, PairedHelpersUseTheirOwnLists)
{
    Class a{}, b{};

    LinkSubclass(&a, &b);
    LinkMixinUser(&a, &b);
    LinkMixinUser(&b, &b);
    ASSERT_EQ(b.numSubclasses, 1);
    EXPECT_EQ(b.subclasses[0], &a);
    ASSERT_EQ(b.numMixinUsers, 2);
    EXPECT_EQ(b.sizeMixinUsers, 8);

    UnlinkMixinUser(&a, &b);
    ASSERT_EQ(b.numMixinUsers, 1);
    EXPECT_EQ(b.mixinUsers[0], &b);
    UnlinkSubclass(&a, &b);
    EXPECT_EQ(b.numSubclasses, 0);
    EXPECT_EQ(a.numSubclasses, 0);
    EXPECT_EQ(a.numMixinUsers, 0);

    VeskFree(b.subclasses);
    VeskFree(b.mixinUsers);
}
