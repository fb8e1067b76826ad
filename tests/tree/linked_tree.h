// The fixture of the tests that call the linked exports on one tree: it starts and ends
// each test with an empty root and 0 naming it, as a load does, and gives the helpers
// that build and read a tree.
#ifndef VORNIK_TESTS_LINKED_TREE_H
#define VORNIK_TESTS_LINKED_TREE_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vornik.h"

class LinkedTree : public ::testing::Test {
 protected:
  void SetUp() override { Empty(); }
  void TearDown() override { Empty(); }
  static void Empty() {
    VornikSetZeroIsRoot(1);
    VornikFree(0);
  }

  static double Make(double parent, double value) {
    double h = VornikCreate(parent);
    VornikSetReal(h, value);
    return h;
  }
  static double MakeText(double parent, const char* text) {
    double h = VornikCreate(parent);
    VornikSetString(h, text);
    return h;
  }
  static std::vector<double> Children(double node) {
    std::vector<double> out;
    for (double i = 0; i < VornikChilds(node); ++i) out.push_back(VornikGetChild(node, i));
    return out;
  }
  // The saved text of `node`'s subtree; a refusal fails the test.
  static std::string Saved(double node) {
    const char* text = VornikSave(node);
    EXPECT_NE(text, nullptr);
    return text ? text : "(refused)";
  }
  // The whole tree as it reads back: its saved text (shape and values) and every handle
  // in depth-first order. Equal snapshots: nothing changed.
  static std::string Snapshot() {
    std::string out = Saved(0);
    std::vector<double> pending(1, 0.0);
    while (!pending.empty()) {
      double h = pending.back();
      pending.pop_back();
      out += ' ' + std::to_string(static_cast<std::uint64_t>(h));
      std::vector<double> kids = Children(h);
      pending.insert(pending.end(), kids.rbegin(), kids.rend());
    }
    return out;
  }
};

#endif
