#include "materials/ChargeFlow.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/edmonds_karp_max_flow.hpp>

#include <algorithm>
#include <map>
#include <numeric>

namespace materials::chargeflow {

namespace {

using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
using Graph = boost::adjacency_list<
    boost::vecS, boost::vecS, boost::directedS, boost::no_property,
    boost::property<boost::edge_capacity_t, Amount,
                    boost::property<boost::edge_residual_capacity_t, Amount, boost::property<boost::edge_reverse_t, Traits::edge_descriptor>>>>;
using Edge = Traits::edge_descriptor;

// The network with the charges as they lie already flowing: an edge of
// capacity c carrying f is made as an edge of capacity c - f and its reverse
// of capacity f, so the search pushes only what is added and may take back
// what lies.
class Network {
public:
    explicit Network(int vertices) : m_g(vertices) {}

    int add(int from, int to, Amount capacity, Amount flowing)
    {
        flowing = std::clamp<Amount>(flowing, 0, std::max<Amount>(capacity, 0));
        auto cap = boost::get(boost::edge_capacity, m_g);
        auto rev = boost::get(boost::edge_reverse, m_g);
        const Edge e = boost::add_edge(from, to, m_g).first;
        const Edge r = boost::add_edge(to, from, m_g).first;
        cap[e] = capacity - flowing;
        cap[r] = flowing;
        rev[e] = r;
        rev[r] = e;
        m_edges.push_back(Made { e, capacity });
        return static_cast<int>(m_edges.size()) - 1;
    }

    void run(int source, int sink) { boost::edmonds_karp_max_flow(m_g, source, sink); }

    // What edge i carries after the run.
    Amount flow(int i) const
    {
        const auto res = boost::get(boost::edge_residual_capacity, m_g);
        return m_edges[i].capacity - res[m_edges[i].edge];
    }

private:
    struct Made {
        Edge edge;
        Amount capacity;
    };
    Graph m_g;
    std::vector<Made> m_edges;
};

} // namespace

Arrangement Arrange(const Problem& p)
{
    const int nb = p.batches, nk = p.kinds;
    Arrangement out;
    out.lies.resize(p.groups.size());
    out.unmet.assign(p.groups.size(), 0);
    if (nb == 0) {
        for (size_t g = 0; g < p.groups.size(); ++g)
            out.unmet[g] = p.groups[g].more;
        out.whole = std::all_of(p.groups.cbegin(), p.groups.cend(), [](const Problem::Group& g) { return g.more <= 0; });
        return out;
    }
    // What lies per kind and batch, and what crosses each link of a chain
    // (from the node of batch b to that of b - 1): the charges entering at b
    // or above that lie below b.
    std::vector<std::vector<Amount>> lies(nk, std::vector<Amount>(nb, 0)), crossing(nk, std::vector<Amount>(nb, 0));
    Amount total = 1;
    for (const Problem::Group& g : p.groups) {
        total += g.more;
        for (const auto& [b, a] : g.lies) {
            lies[g.kind][b] += a;
            total += a;
            // Crosses the links b + 1 .. reach - 1: marked at both ends,
            // summed below.
            if (b + 1 < g.reach) {
                crossing[g.kind][b + 1] += a;
                if (g.reach < nb)
                    crossing[g.kind][g.reach] -= a;
            }
        }
    }
    for (auto& links : crossing)
        std::partial_sum(links.begin(), links.end(), links.begin());
    const int source = 0, sink = 1;
    // A size reaches its batch through a node of its own there, where a
    // take naming the batch enters too.
    const auto chain = [&](int k, int b) { return 2 + k * nb + b; };
    const auto batch = [&](int b) { return 2 + nk * nb + b; };
    const auto sizeAt = [&](int k, int b) { return 2 + (nk + 1) * nb + (k - 1) * nb + b; };
    Network net(2 + (2 * nk + 1) * nb);
    std::vector<std::vector<int>> into(nk, std::vector<int>(nb, -1));
    for (const auto& at : p.pinned)
        for (Amount a : at)
            total += std::max<Amount>(a, 0);
    const Amount endless = total;
    for (int k = 0; k < nk; ++k) {
        for (int b = 0; b < nb; ++b) {
            if (b > 0)
                net.add(chain(k, b), chain(k, b - 1), endless, crossing[k][b]);
            if (k == 0) {
                into[k][b] = net.add(chain(k, b), batch(b), endless, lies[k][b]);
                continue;
            }
            into[k][b] = net.add(chain(k, b), sizeAt(k, b), endless, lies[k][b]);
            net.add(sizeAt(k, b), batch(b), std::max(p.sizeRoom[b][k - 1], lies[k][b]), lies[k][b]);
        }
    }
    std::vector<int> pins;
    std::vector<std::pair<int, int>> pinnedAt;   // per pin: batch, kind
    Amount pinnedAll = 0;
    for (int b = 0; b < nb && b < static_cast<int>(p.pinned.size()); ++b) {
        for (int k = 0; k < nk; ++k) {
            const Amount a = p.pinned[b][k];
            if (a <= 0)
                continue;
            pinnedAll += a;
            pins.push_back(net.add(source, k == 0 ? batch(b) : sizeAt(k, b), a, 0));
            pinnedAt.emplace_back(b, k);
        }
    }
    for (int b = 0; b < nb; ++b) {
        Amount on = 0;
        for (int k = 0; k < nk; ++k)
            on += lies[k][b];
        net.add(batch(b), sink, std::max(p.quantityRoom[b], on), on);
    }
    std::vector<int> entry(p.groups.size(), -1);
    std::vector<Amount> lying(p.groups.size(), 0);
    for (size_t g = 0; g < p.groups.size(); ++g) {
        const Problem::Group& gr = p.groups[g];
        for (const auto& lie : gr.lies)
            lying[g] += lie.second;
        if (gr.reach > 0)
            entry[g] = net.add(source, chain(gr.kind, gr.reach - 1), lying[g] + gr.more, lying[g]);
    }
    net.run(source, sink);

    Amount pinnedIn = 0;
    if (!pins.empty())
        out.pinnedIn.assign(nb, std::vector<Amount>(nk, 0));
    for (size_t i = 0; i < pins.size(); ++i) {
        const Amount in = net.flow(pins[i]);
        pinnedIn += in;
        out.pinnedIn[pinnedAt[i].first][pinnedAt[i].second] = in;
    }
    out.whole = pinnedIn >= pinnedAll;
    std::vector<Amount> entered(p.groups.size(), 0);
    for (size_t g = 0; g < p.groups.size(); ++g) {
        entered[g] = entry[g] >= 0 ? net.flow(entry[g]) : 0;
        out.unmet[g] = lying[g] + p.groups[g].more - entered[g];
        out.whole = out.whole && out.unmet[g] <= 0;
    }
    // Down each chain from its top, every batch takes what reaches it from
    // the groups entered at it or above: first of what lay on it, then of
    // the groups with the most that must lie somewhere new below.
    for (int k = 0; k < nk; ++k) {
        std::vector<size_t> ofKind;
        for (size_t g = 0; g < p.groups.size(); ++g)
            if (p.groups[g].kind == k && entry[g] >= 0)
                ofKind.push_back(g);
        if (ofKind.empty())
            continue;
        std::map<size_t, std::vector<Amount>> was;   // group -> what lay on each batch
        for (size_t g : ofKind) {
            std::vector<Amount>& w = was[g];
            w.assign(nb, 0);
            for (const auto& [b, a] : p.groups[g].lies)
                w[b] += a;
        }
        std::map<size_t, Amount> pool, below;   // below: what lay on the batches under the one at hand
        for (size_t g : ofKind)
            below[g] = lying[g];
        for (int b = nb - 1; b >= 0; --b) {
            for (size_t g : ofKind) {
                if (p.groups[g].reach - 1 == b)
                    pool[g] += entered[g];
                below[g] -= was[g][b];
            }
            Amount take = net.flow(into[k][b]);
            const auto give = [&](size_t g, Amount a) {
                if (a <= 0)
                    return;
                pool[g] -= a;
                take -= a;
                out.lies[g].emplace_back(b, a);
            };
            for (auto& [g, a] : pool)
                give(g, std::min({ a, was[g][b], take }));
            while (take > 0) {
                size_t best = 0;
                Amount bestNew = 0;
                bool any = false;
                for (const auto& [g, a] : pool) {
                    if (a <= 0)
                        continue;
                    const Amount fresh = a - below[g];
                    if (!any || fresh > bestNew) {
                        best = g;
                        bestNew = fresh;
                        any = true;
                    }
                }
                if (!any)
                    break;   // cannot happen: the flow is kept at every node
                give(best, std::min(pool[best], take));
            }
        }
    }
    return out;
}

} // namespace materials::chargeflow
