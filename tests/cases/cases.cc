/*
 * Gathers the behaviour table and the hostile ones into one list.
 */
#include "cases/cases.h"

namespace zelvora {
namespace cases {

std::vector<Family> AllFamilies() {
  // The function is stored uncalled, so listing families builds no rows.
  std::vector<Family> families = {{"JsonArraySort", JsonArraySortCases}};
  for (const Family& f : HostileFamilies()) families.push_back(f);
  return families;
}

}  // namespace cases
}  // namespace zelvora
