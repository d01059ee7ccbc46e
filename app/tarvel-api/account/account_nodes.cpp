// The chain node list: fetched from the platform web API once per account,
// each node probed once for its response time, and cut into the host list
// every job is handed.
#include <curl/curl.h>

#include "tarvel-api/account/account.h"
#include "tarvel-api/account/account_replies.h"
#include "tarvel-api/api/tarvel_settings.h"
#include "tarvel-api/web/service_log.h"
#include "tavik/core/log.h"
#include "tavik/web/curl_api.h"

namespace tavik {
// The job's data is the account itself, so there is nothing to free. Whichever branch runs,
// m_nodeUpdate is unlocked once, by UpdateNodeList itself or here.
void Account::RunNodeListJob(void* data, internal::ThreadId*) {
    Account& account = *static_cast<Account*>(data);
    if (account.MayRun())
        account.UpdateNodeList();
    else
        account.m_nodeUpdate.Unlock();
}

void Account::UpdateNodeList() {
    CurlHandle handle(false, kNodeRequestTimeoutMs, kNodeRequestTimeoutMs);
    handle.SetReplyLimit(kNodeListReplyMaxBytes);
    ReallocBuffer reply;
    const TarvelSettings& settings = GetTarvelSettings();
    const rde::string listUrl = settings.WebApiUrl(kNodeListCall);
    rde::vector<Host> hosts;
    const s32 listed = handle.Get(reply, listUrl.c_str());
    GetServiceLog().Note(kNodeListCall, listed, listed == 0 ? handle.Status() : 0);
    // Get returns 0 when the transfer worked, whatever the HTTP status, so the status needs its
    // own test.
    if (listed == 0 && handle.Status() < 400) {
        rde::vector<NodeEntry> nodes;
        ReadNodeList(reply.Text(), reply.Size(), nodes);
        for (const NodeEntry& node : nodes) {
            Host host;
            host.url = node.url;
            host.location = node.location;
            hosts.push_back(host);
        }
    }
    // With the web API's base as a stand-by entry the list has at least one host, which hosts[0]
    // below relies on.
    if (hosts.empty()) {
        Host base;
        base.url = settings.WebApiBase();
        hosts.push_back(base);
    }
    {
        FutexLock lock(m_hostsLock);
        // Gives readers a node to use while the probes, which can each take up to the timeout, are
        // still running.
        if (m_currentNode.empty()) m_currentNode = hosts[0].url;
    }
    handle.SetReplyLimit(kNodeProbeReplyMaxBytes);
    // The probes work on the local list without the lock, so JobHosts and the other readers are
    // not held up by the network.
    for (Host& host : hosts) {
        // Hosts not yet probed stay in the list, and the steps below still store it and unlock.
        if (!MayRun()) break;
        reply.Clear();
        rde::string probe = host.url;
        probe.append("/rpc");
        const s32 probed = handle.Get(reply, probe.c_str());
        GetServiceLog().Note(probe.c_str(), probed, probed == 0 ? handle.Status() : 0);
        if (probed != 0) {
            host.failed = 1;
            continue;
        }
        double seconds = 0;
        curl_easy_getinfo(handle.m_curl, CURLINFO_TOTAL_TIME, &seconds);
        host.latency = float(seconds);
    }
    const Host* fastest = nullptr;
    for (const Host& host : hosts)
        if (host.latency > 0 && (!fastest || host.latency < fastest->latency)) fastest = &host;
    {
        FutexLock lock(m_hostsLock);
        // Both fields change under one lock.
        m_currentNode = fastest ? fastest->url : settings.WebApiBase();
        m_hosts = hosts;
    }
    // Unlocked only after the list is stored, since NodeListDone reads this lock.
    m_nodeUpdate.Unlock();
}

rde::vector<rde::string> Account::JobHosts() {
    rde::vector<rde::string> urls;
    {
        FutexLock lock(m_hostsLock);
        for (const Host& host : m_hosts) {
            urls.push_back(host.url);
            // The host is added before the test, so the slow host that ends the list is still part
            // of it. Slow hosts before the minimum count is reached do not stop it.
            if (urls.size() >= kJobHostsBeforeStop && host.latency > kSlowHostSeconds) break;
        }
    }
    if (urls.empty()) urls.push_back(GetTarvelSettings().WebApiBase());
    return urls;
}

rde::vector<Account::Host> Account::Hosts() {
    FutexLock lock(m_hostsLock);
    return m_hosts;
}

rde::string Account::CurrentNode() {
    FutexLock lock(m_hostsLock);
    return m_currentNode;
}

// Replaces the list only; m_currentNode keeps its value.
void Account::SetHostsForTest(const rde::vector<Host>& hosts) {
    FutexLock lock(m_hostsLock);
    m_hosts = hosts;
}

// Done says that the update has ended, not that it found nodes: an account that may not run
// unlocks without storing a list.
bool Account::NodeListDone() { return !m_nodeUpdate.dbg_IsLocked(); }

}  // namespace tavik
