// LATER: the simulated programmer board and the simulated PICs.
namespace tolmak {}
