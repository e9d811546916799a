// The other side of bench/table_vs_scipy.sh: Kepler's table and the 2 x 2
// system solved with GSL's hybrid method (gsl_multiroot_fsolver_hybrids,
// derivatives by finite differences, as Calvox and fsolve take them), in the
// way a C++ program would. Built only when GSL is installed
// (bench/setup installs Debian's libgsl-dev).
//
//   table_gsl kepler ROWS    writes the table of examples/kepler.qv for t
//                            from 0 to 1 in ROWS rows as CSV, the columns of
//                            `calvox --table examples/kepler --format csv`
//   table_gsl system2x2 N    solves x^2 + y^2 = 25, x y = 12 from (5, 2) N
//                            times; prints the seconds per solve
//
// Each solve starts from the models' guesses (E = 1.5 rad) and stops when
// the step is within 1.49e-8 of x (fsolve's default xtol), at most 100
// iterations. The solver and its vectors are made once, as a table would.
#include <gsl/gsl_errno.h>
#include <gsl/gsl_multiroots.h>
#include <gsl/gsl_vector.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr double kXtol = 1.49e-8;
constexpr double kPi = 3.14159265358979323846;

struct Kepler {
  double m = 0;
  double e = 0.5;
};

int kepler_f(const gsl_vector* x, void* params, gsl_vector* f) {
  const auto* k = static_cast<const Kepler*>(params);
  const double e_anomaly = gsl_vector_get(x, 0);
  gsl_vector_set(f, 0, e_anomaly - k->e * std::sin(e_anomaly) - k->m);
  return GSL_SUCCESS;
}

int system_f(const gsl_vector* v, void*, gsl_vector* f) {
  const double x = gsl_vector_get(v, 0), y = gsl_vector_get(v, 1);
  gsl_vector_set(f, 0, x * x + y * y - 25);
  gsl_vector_set(f, 1, x * y - 12);
  return GSL_SUCCESS;
}

// Solves from `start`; false when it does not converge.
bool solve(gsl_multiroot_fsolver* s, gsl_multiroot_function* f, const gsl_vector* start) {
  gsl_multiroot_fsolver_set(s, f, start);
  for (int i = 0; i < 100; ++i) {
    if (gsl_multiroot_fsolver_iterate(s) != GSL_SUCCESS) return false;
    if (gsl_multiroot_test_delta(s->dx, s->x, 0.0, kXtol) == GSL_SUCCESS) return true;
  }
  return false;
}

void append(std::string& out, double x) {
  char buf[32];
  out.append(buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, x).ptr - buf));
}

int kepler_table(long rows) {
  Kepler k;
  gsl_multiroot_function f{kepler_f, 1, &k};
  gsl_multiroot_fsolver* s = gsl_multiroot_fsolver_alloc(gsl_multiroot_fsolver_hybrids, 1);
  gsl_vector* start = gsl_vector_alloc(1);
  const double period = 1, a = 1, degrees = 180 / kPi;
  std::string out = "row,E,M,e,t,T,nu,a,r,outcome\n";
  int failed = 0;
  for (long i = 0; i < rows; ++i) {
    const double t = rows > 1 ? static_cast<double>(i) / static_cast<double>(rows - 1) : 0;
    k.m = 2 * kPi * t / period;
    gsl_vector_set(start, 0, 1.5);
    const bool ok = solve(s, &f, start);
    failed += !ok;
    const double e_anomaly = gsl_vector_get(s->x, 0);
    const double nu = 2 * std::atan(std::sqrt((1 + k.e) / (1 - k.e)) * std::tan(e_anomaly / 2));
    const double r = a * (1 - k.e * std::cos(e_anomaly));
    out += std::to_string(i + 1);
    for (const double x :
         {e_anomaly * degrees, k.m * degrees, k.e, t, period, nu * degrees, a, r}) {
      out += ',';
      append(out, x);
    }
    out += ok ? ",solved\n" : ",not solved\n";
    if (out.size() > (1 << 16)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  gsl_vector_free(start);
  gsl_multiroot_fsolver_free(s);
  return failed == 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

int system2x2(long n) {
  gsl_multiroot_function f{system_f, 2, nullptr};
  gsl_multiroot_fsolver* s = gsl_multiroot_fsolver_alloc(gsl_multiroot_fsolver_hybrids, 2);
  gsl_vector* start = gsl_vector_alloc(2);
  gsl_vector_set(start, 0, 5);
  gsl_vector_set(start, 1, 2);
  int failed = 0;
  double sum = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (long i = 0; i < n; ++i) {
    failed += !solve(s, &f, start);
    sum += gsl_vector_get(s->x, 0);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("%.9g\n", seconds / static_cast<double>(n));
  std::fprintf(stderr, "x = %.17g (mean of the solutions)\n", sum / static_cast<double>(n));
  gsl_vector_free(start);
  gsl_multiroot_fsolver_free(s);
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  gsl_set_error_handler_off();
  const std::string_view what = argc == 3 ? argv[1] : "";
  const long n = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (what == "kepler" && n > 0) return kepler_table(n);
  if (what == "system2x2" && n > 0) return system2x2(n);
  std::fputs("usage: table_gsl kepler ROWS | table_gsl system2x2 N\n", stderr);
  return 2;
}
