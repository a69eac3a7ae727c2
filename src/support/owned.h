// One owner for a C-style record with a constructor and a destructor: built
// on entry to the scope, destroyed (the destructor wipes what it frees) on
// every path out of it. get() and -> hand out the record itself.
#ifndef VESKA_SUPPORT_OWNED_H
#define VESKA_SUPPORT_OWNED_H

namespace veska {

template <typename T, auto Construct, auto Destroy>
class Owned {
 public:
  Owned() { Construct(&value_); }
  ~Owned() { Destroy(&value_); }
  Owned(const Owned &) = delete;
  Owned &operator=(const Owned &) = delete;

  T *get() { return &value_; }
  const T *get() const { return &value_; }
  T *operator->() { return &value_; }
  const T *operator->() const { return &value_; }

 private:
  T value_;
};

}  // namespace veska

#endif
