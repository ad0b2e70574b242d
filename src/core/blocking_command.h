#pragma once
// Commands whose work blocks (the keychain, the workspace's files): the arguments are read on
// the worker, in the order named, so a missing or mistyped one rejects before anything runs;
// the work then runs on the blocking pool, and its value or its rejection answers the call.
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "core/command.h"

namespace tolvek {

// An argument's name as a template argument.
template <std::size_t N>
struct ArgName {
  constexpr ArgName(const char (&s)[N]) { std::copy_n(s, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
  char text[N];
};

namespace blocking_detail {

template <class F>
struct Params;
template <class... A>
struct Params<json (*)(A...)> {
  using type = std::tuple<std::decay_t<A>...>;
};

template <class Args, ArgName... Names, std::size_t... I>
Args read_args(ArgReader reader, std::index_sequence<I...>) {
  // A braced list is evaluated left to right: the arguments are read in the order named.
  return Args{reader.template required<std::tuple_element_t<I, Args>>(Names.view())...};
}

// The work and its arguments, moved to the blocking pool whole.
template <auto Work, class Args>
struct Call {
  Args args;
  json operator()() { return std::apply(Work, args); }
};

}  // namespace blocking_detail

// A command that calls `Work` with the required arguments `Names` (one per parameter of
// `Work`, of its parameter's type) on the blocking pool.
template <auto Work, ArgName... Names>
Task<json> blocking_command(CommandContext& ctx) {
  using Args = typename blocking_detail::Params<decltype(Work)>::type;
  static_assert(std::tuple_size_v<Args> == sizeof...(Names), "one name for each argument of the work");
  Args args = blocking_detail::read_args<Args, Names...>(ctx.args(), std::make_index_sequence<sizeof...(Names)>{});
  auto work = run_blocking(ctx.runtime, blocking_detail::Call<Work, Args>{std::move(args)});
  co_return co_await std::move(work);
}

}  // namespace tolvek
