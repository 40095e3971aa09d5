// The rule classes on their own: texts are copied (null gives ""), and a
// rule refers to its name, fileset list and statements without owning them.
#include "policy/pcRule.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "policy/pcObjIdList.h"
#include "policy/pcRuleName.h"

namespace {

TEST(PcRule, TextsAreCopiedAndNullIsEmpty) {
    std::string pool = "fast";
    std::string from = "slow";
    pcRuleName name(nullptr);
    pcMigrateRule rule(&name, pool.c_str(), 7, nullptr, nullptr, 1, 2, nullptr, from.c_str(), 90,
                       80, nullptr);
    pool = "XXXX";
    from = "YYYY";
    EXPECT_STREQ(rule.name(), "");
    EXPECT_STREQ(rule.poolName(), "fast");
    EXPECT_STREQ(rule.fromPool(), "slow");
    EXPECT_EQ(rule.limit(), 7);
    EXPECT_EQ(rule.replicate1(), 1);
    EXPECT_EQ(rule.replicate2(), 2);
    EXPECT_EQ(rule.thresholdHigh(), 90);
    EXPECT_EQ(rule.thresholdLow(), 80);

    pcExternalPoolRule ext(nullptr, nullptr, nullptr);
    EXPECT_STREQ(ext.name(), "");
    EXPECT_STREQ(ext.poolName(), "");
    EXPECT_STREQ(ext.libText(), "");
}

TEST(PcRule, DestroyingARuleLeavesWhatItRefersTo) {
    pcRuleName name("keep");
    pcObjIdList filesets;
    filesets.append("a");
    DoublyLinkedList<DoublyLinked> owned;
    owned.append(&name);
    owned.append(&filesets);
    auto* rule = new pcDeleteRule(&name, &filesets, nullptr, nullptr, "p", 1, 2, nullptr);
    owned.append(rule);
    EXPECT_EQ(rule->errorCount(), 0);
    rule->countError();
    rule->countError();
    EXPECT_EQ(rule->errorCount(), 2);
    delete rule;  // unlinks itself only
    EXPECT_EQ(owned.first(), &name);
    EXPECT_EQ(owned.next(&name), &filesets);
    EXPECT_EQ(owned.next(&filesets), nullptr);
    EXPECT_STREQ(name.name(), "keep");
    EXPECT_EQ(filesets.count(), 1);
    name.unlink();
    filesets.unlink();
}

}  // namespace
