// Trees of libraries whose search costs the platform the most beside the loader's own: long
// chains of libraries that each hand their DT_RPATH down to the next, rings of libraries that
// reach each other along "..", a fan whose shared library is reached along ever more ways, a dense
// tree of libraries that each need all the others, layers of libraries that each need all of the
// next layer, and libraries that each have a list of thousands of folders that are not there. The
// loader alone takes each in under a second; the platform looks at every file the loader could
// take along every list each file inherits (tree_search.h), so that what it does grows with the
// chain's length times the lists' lengths. The tests load each both ways within a time limit
// (tests/library_search_test.cpp); the program search_trees (tests/origin/tree_maker.cpp) writes
// them for bench/tree_times.sh, and beside them a module that needs the loader's whole cache
// (tests/origin/cache_tree.h).
#pragma once
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "search_object_writer.h"

namespace testing_support {

// A tree of search objects, the module first, and the empty folders beside them that the lists
// name (each relative to the folder the tree is written into).
struct SearchTree {
  std::string name;  // a word for the program and the benchmark
  std::string what;  // what it is, in words
  std::vector<SearchObject> objects;
  std::vector<std::string> folders = {};
};

// A chain of `length` libraries, libc1.so to libcN.so, library k in a folder of its own dk/ and
// needing library k+1 and `leaves` libraries of its own beside it, libckl1.so and on; the module
// m.so needs libc1.so along its DT_RPATH "$ORIGIN/d1". Library k's DT_RPATH names 20 folders:
// 18 empty subfolders of its own, its own folder ($ORIGIN) and the next library's ("$ORIGIN/../
// dk+1"), in that order, so that the loader tries 19 folders before it finds each link of the
// chain, once for each. The 18 are made, not missing, which makes the search work hardest while
// the loader alone still takes the tree in its stride: the loader looks into a missing folder
// once and then remembers it is missing, where a folder that is there costs the platform a look
// for every name of every file that inherits the list; and each library inherits the DT_RPATH of
// the module and of every library before it, so that the platform looks for library k's names in
// some 20 times k folders.
inline SearchTree Chain(int length, int leaves) {
  const std::string n = std::to_string(length);
  SearchTree tree{
      "chain" + n + (leaves ? "_leaves" : ""),
      "a chain of " + n +
          " libraries, each in a folder of its own with a DT_RPATH of "
          "20 folders" +
          (leaves ? ", each also needing " + std::to_string(leaves) + " leaf libraries beside it"
                  : ""),
      {{"m.so", {"libc1.so"}, List::Rpath, "$ORIGIN/d1"}}};
  for (int k = 1; k <= length; ++k) {
    const std::string name = "libc" + std::to_string(k) + ".so", at = "d" + std::to_string(k);
    std::string search;
    for (int f = 1; f <= 18; ++f) {
      const std::string own = "f" + std::to_string(f);
      search += "$ORIGIN/" + own + ":";
      tree.folders.push_back(at + "/" + own);
    }
    search += "$ORIGIN:$ORIGIN/../d" + std::to_string(k + 1);
    SearchObject library{at + "/" + name, {}, List::Rpath, search, name};
    if (k < length) library.needed.push_back("libc" + std::to_string(k + 1) + ".so");
    for (int leaf = 1; leaf <= leaves; ++leaf) {
      const std::string leaf_name = "libc" + std::to_string(k) + "l" + std::to_string(leaf) + ".so";
      library.needed.push_back(leaf_name);
      tree.objects.push_back({at + "/" + leaf_name, {}, List::None, {}, leaf_name});
    }
    tree.objects.push_back(library);
  }
  return tree;
}

// A ring of `size` libraries, libr0.so to librN-1.so, library i in folder ri/ with the list
// (`list`: DT_RPATH or DT_RUNPATH) "$ORIGIN/../ri+1:$ORIGIN", needing library i+1 (the last
// needing the first, which the loader holds by then); the module m.so needs libr0.so along the
// same kind of list, "$ORIGIN/r0". A DT_RPATH is handed down the ring, so that the last library
// inherits every folder of it; a DT_RUNPATH is not.
inline SearchTree Ring(int size, List list) {
  const std::string n = std::to_string(size), kind = list == List::Rpath ? "rpath" : "runpath";
  SearchTree tree{"ring" + n + "_" + kind,
                  "a ring of " + n + " libraries along \"..\", each with the " +
                      (list == List::Rpath ? "DT_RPATH" : "DT_RUNPATH") +
                      " $ORIGIN/../next:$ORIGIN",
                  {{"m.so", {"libr0.so"}, list, "$ORIGIN/r0"}}};
  for (int i = 0; i < size; ++i) {
    const std::string name = "libr" + std::to_string(i) + ".so";
    tree.objects.push_back({"r" + std::to_string(i) + "/" + name,
                            {"libr" + std::to_string((i + 1) % size) + ".so"},
                            list,
                            "$ORIGIN/../r" + std::to_string(i + 1) + ":$ORIGIN",
                            name});
  }
  return tree;
}

// A fan: a chain of `length` libraries, libp1.so to libpN.so, library k in folder pk/ with the
// DT_RPATH "$ORIGIN/../pk+1:$ORIGIN/../l", needing library k+1 and the shared libl.so in l/, whose
// DT_RPATH is "$ORIGIN" and which needs ten libraries beside it, each of which needs ten more, each
// of which needs libleaf.so. libl.so is reached from every link of the chain, each time along a way
// that hands it one folder more, and hands it on to its 111 libraries below: so the search hands
// each of them only what is new each time, or its work grows with the chain's length squared times
// the fan's width.
inline SearchTree Fan(int length) {
  const std::string n = std::to_string(length);
  SearchTree tree{"fan" + n,
                  "a chain of " + n +
                      " libraries, each needing libl.so, which needs 10 libraries that each "
                      "need 10 more",
                  {{"m.so", {"libp1.so"}, List::Rpath, "$ORIGIN/p1"}}};
  for (int k = 1; k <= length; ++k) {
    const std::string name = "libp" + std::to_string(k) + ".so";
    SearchObject library{"p" + std::to_string(k) + "/" + name,
                         {"libl.so"},
                         List::Rpath,
                         "$ORIGIN/../p" + std::to_string(k + 1) + ":$ORIGIN/../l",
                         name};
    if (k < length) library.needed.push_back("libp" + std::to_string(k + 1) + ".so");
    tree.objects.push_back(library);
  }
  SearchObject shared{"l/libl.so", {}, List::Rpath, "$ORIGIN", "libl.so"};
  for (int c = 1; c <= 10; ++c) {
    const std::string child = "libl" + std::to_string(c) + ".so";
    shared.needed.push_back(child);
    SearchObject middle{"l/" + child, {}, List::None, {}, child};
    for (int g = 1; g <= 10; ++g) {
      const std::string grandchild = "libl" + std::to_string(c) + "g" + std::to_string(g) + ".so";
      middle.needed.push_back(grandchild);
      tree.objects.push_back({"l/" + grandchild, {"libleaf.so"}, List::None, {}, grandchild});
    }
    tree.objects.push_back(middle);
  }
  tree.objects.push_back(shared);
  tree.objects.push_back({"l/libleaf.so", {}, List::None, {}, "libleaf.so"});
  return tree;
}

// A dense tree: `size` libraries, libd1.so to libdN.so, in one folder d/, each needing all
// `size` of them (itself among them, which the loader holds by its name by then), and the module
// m.so needing them all too. Each finds them along its DT_RUNPATH "$ORIGIN" (the module's:
// "$ORIGIN/d"): a DT_RUNPATH rather than a DT_RPATH, because what this tree weighs is the number of
// needed names, `size` + 1 times `size` of them, and no list handed down, which the chains, the
// rings and the fan weigh; a DT_RUNPATH, which the loader hands down to no one, keeps each
// library's search to its own list (and it is the list that the linker writes by default). The
// loader finds the `size` libraries once, for the module, and holds them by their names for every
// name the libraries need after; a check that looks or asks again for each needed name does
// `size` times more.
inline SearchTree Dense(int size) {
  const std::string n = std::to_string(size);
  std::vector<std::string> all;
  for (int i = 1; i <= size; ++i) all.push_back("libd" + std::to_string(i) + ".so");
  SearchTree tree{"dense" + n,
                  n + " libraries in one folder, each needing all " + n +
                      " along its DT_RUNPATH $ORIGIN, and the module needing them all",
                  {{"m.so", all, List::Runpath, "$ORIGIN/d"}}};
  for (const std::string& name : all)
    tree.objects.push_back({"d/" + name, all, List::Runpath, "$ORIGIN", name});
  return tree;
}

// Layers: `layers` layers of `width` libraries each, libk1_1.so to libkL_W.so, layer k in a folder
// of its own, lk/; each library of layer k needs all `width` libraries of layer k+1 along its
// DT_RPATH "$ORIGIN/../lk+1" (the last layer needs none and has no list), and the module m.so needs
// the `width` libraries of the first layer along its DT_RPATH "$ORIGIN/l1". A DT_RPATH, handed
// down, so that a library of layer k searches, beside its own list, those of the k-1 layers above
// it and the module's, a folder more each layer down, and is reached along `width` ways, one from
// each library of the layer above: the width of the dense tree and the depth of the chains at
// once.
inline SearchTree Layers(int layers, int width) {
  const std::string name = "layers" + std::to_string(layers) + "x" + std::to_string(width);
  auto layer = [width](int k) {
    std::vector<std::string> names;
    for (int i = 1; i <= width; ++i)
      names.push_back("libk" + std::to_string(k) + "_" + std::to_string(i) + ".so");
    return names;
  };
  SearchTree tree{name,
                  std::to_string(layers) + " layers of " + std::to_string(width) +
                      " libraries, each layer in a folder of its own, each library needing all " +
                      std::to_string(width) +
                      " of the next layer along its DT_RPATH $ORIGIN/../next",
                  {{"m.so", layer(1), List::Rpath, "$ORIGIN/l1"}}};
  for (int k = 1; k <= layers; ++k) {
    const std::string at = "l" + std::to_string(k) + "/";
    for (const std::string& own : layer(k)) {
      if (k < layers)
        tree.objects.push_back(
            {at + own, layer(k + 1), List::Rpath, "$ORIGIN/../l" + std::to_string(k + 1), own});
      else
        tree.objects.push_back({at + own, {}, List::None, {}, own});
    }
  }
  return tree;
}

// Long lists: `libraries` libraries, l0.so and on, beside the module m.so, the module and each
// library with the DT_RUNPATH "$ORIGIN" followed by `missing` folders that are not there,
// "$ORIGIN/none/0" and on. The module needs them all, and each library the next (the last none
// but the C library). The loader finds each in the first folder of the module's list, and holds
// each library's need by then. The platform reads the list of every library, each of which needs
// a name that the process does not hold, and looks along it: a folder found missing is missing for
// every file that names it, so that an entry of a library's list may cost it little more than the
// loader's reading of an entry of the module's. (Were the module to need only the first library,
// and each the next, the loader alone would take seconds: it compares each entry of each list it
// reads with every folder it has read before.)
inline SearchTree LongLists(int libraries, int missing) {
  const auto name = [](int n) { return "l" + std::to_string(n) + ".so"; };
  std::string search = "$ORIGIN";
  for (int f = 0; f < missing; ++f) search += ":$ORIGIN/none/" + std::to_string(f);
  SearchTree tree{"runpath" + std::to_string(libraries) + "x" + std::to_string(missing),
                  std::to_string(libraries) +
                      " libraries beside the module, each needing the next, " +
                      "the module needing all, each with the DT_RUNPATH $ORIGIN and then " +
                      std::to_string(missing) + " folders that are not there",
                  {{"m.so", {}, List::Runpath, search}}};
  for (int n = 0; n < libraries; ++n) {
    tree.objects.front().needed.push_back(name(n));
    tree.objects.push_back(
        {name(n), n + 1 < libraries ? std::vector{name(n + 1)} : std::vector<std::string>{},
         List::Runpath, search, name(n)});
  }
  return tree;
}

// Every tree, in the order the benchmark times them. The rings of 500 are about the largest the
// loader takes: the path of their last library is some 3,900 bytes and the folder the tree is
// written into, which it starts with, of fewer than about 190 (past 4,095 a system call refuses
// it). The longest lists, 8,192 folders on each of 1,024 libraries, are some 8 million entries:
// a search that spends even a microsecond on each passes the tests' limit of processor time.
inline std::vector<SearchTree> SearchTrees() {
  return {Chain(50, 0),
          Chain(30, 10),
          Ring(300, List::Rpath),
          Ring(300, List::Runpath),
          Chain(60, 0),
          Fan(300),
          Dense(200),
          Layers(40, 12),
          Ring(500, List::Rpath),
          Ring(500, List::Runpath),
          LongLists(1024, 2048),
          LongLists(605, 4000),
          LongLists(1024, 8192)};
}

// Makes the tree's empty folders in `folder`: "", or why it cannot.
inline std::string TreeFoldersUnmade(const std::filesystem::path& folder, const SearchTree& tree) {
  for (const std::string& made : tree.folders) {
    std::error_code ec;
    std::filesystem::create_directories(folder / made, ec);
    if (ec) return "cannot make " + (folder / made).string() + ": " + ec.message();
  }
  return "";
}

// Writes the tree into `folder`: its objects and its folders. "", or why it cannot.
inline std::string SearchTreeUnwritten(const std::filesystem::path& folder,
                                       const SearchTree& tree) {
  for (const SearchObject& object : tree.objects)
    if (std::string why = SearchObjectUnwritten(folder / object.path, object); !why.empty())
      return why;
  return TreeFoldersUnmade(folder, tree);
}

}  // namespace testing_support
