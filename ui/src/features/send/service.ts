// Plugs the send routine into the store's send and cancel actions.
import { cancelRequestInTab, getStore, registerActionProbe, registerSendService, sendRequestInTab, type SendService } from '../../store';
import { responsivenessProbes } from './probes';
import { getSendService } from '../../store/sendService';
import type { Collection, Environment, Request } from '../../model/types';
import { getComposer, type Composer } from '../../request/send/composer';
import { sendPreparedRequest as runSend, type PreparedResult, type SendOptions } from '../../request/send/sendPreparedRequest';
import type { SendBridge } from '../../request/send/sendWithTimeout';
import { failureResponse } from '../../request/send/sendWithTimeout';

function pageBridge(): SendBridge {
  const api = (globalThis as { window?: { desktopAPI?: SendBridge } }).window?.desktopAPI;
  if (api) return api;
  const outside = () => Promise.reject(new Error('desktopAPI is only available inside the Tolvek application'));
  return { sendRequest: outside, cancelRequest: outside };
}

// The sends of each request id, as they reached the bridge. A second send under the same id replaces
// the first at the engine, which answers the replaced one with "Request cancelled" (one key press can
// start two sends: the URL bar and the shortcut, and the engine may register them in either order).
// A send that ends cancelled while another send of its id ran takes that one's answer, unless that
// one was cancelled too (a real cancel), so a superseded send never paints its cancellation over the
// newer result.
const running = new Map<string, { seq: number; raw: Promise<PreparedResult> }[]>();
let seqCounter = 0;

const ENGINE_CANCELLED = 'Request cancelled';
const isCancellation = (r: PreparedResult) =>
  r.response.status === 0 && (r.response.body as { message?: unknown } | undefined)?.message === ENGINE_CANCELLED;

/** The send routine against the application store and the page's bridge. */
export function sendPreparedRequest(
  request: Request,
  environment: Environment | null,
  requestId: string,
  options: SendOptions = {},
  collection: Collection | null = null,
): Promise<PreparedResult> {
  const seq = ++seqCounter;
  // The bridge may be called before `runOnce` returns: the entry exists first, its promise set after.
  const entry = { seq } as { seq: number; raw: Promise<PreparedResult> };
  const base = pageBridge();
  const bridge: SendBridge = {
    sendRequest: (payload) => {
      const list = running.get(requestId) ?? [];
      list.push(entry);
      running.set(requestId, list);
      return base.sendRequest(payload);
    },
    cancelRequest: (id) => base.cancelRequest(id),
  };
  const raw = runOnce(request, environment, requestId, options, collection, bridge);
  entry.raw = raw;
  return raw.then(async (r) => {
    const list = running.get(requestId) ?? [];
    const others = list.filter((e) => e.seq !== seq);
    const mine = list.findIndex((e) => e.seq === seq);
    try {
      if (!isCancellation(r) || others.length === 0) return r;
      const other = others.reduce((a, e) => (e.seq > a.seq ? e : a));
      const theirs = await other.raw;
      return isCancellation(theirs) ? r : theirs;
    } finally {
      const now = running.get(requestId) ?? [];
      const at = now.findIndex((e) => e.seq === seq);
      // Kept a moment longer, so a send it replaced can still find it.
      if (mine >= 0 && at >= 0) setTimeout(() => {
        const l = running.get(requestId);
        if (!l) return;
        const i = l.findIndex((e) => e.seq === seq);
        if (i >= 0) l.splice(i, 1);
        if (l.length === 0) running.delete(requestId);
      }, 1000);
    }
  });
}

async function runOnce(
  request: Request,
  environment: Environment | null,
  requestId: string,
  options: SendOptions = {},
  collection: Collection | null,
  bridge: SendBridge,
): Promise<PreparedResult> {
  const composer: Composer | null = getComposer();
  if (!composer) return { response: failureResponse('Request composition is not available.'), autoHeaders: {} };
  const store = boundStore ?? getStore();
  return runSend(
    { bridge, composer, getState: store.getState, dispatch: store.dispatch, collection },
    request,
    environment,
    requestId,
    options,
  );
}

type StoreLike = { getState(): any; dispatch(action: any): any };
let boundStore: StoreLike | null = null;

let testRunner: SendService['runTestScript'] | undefined;

/** The test-script runner the scripts feature provides; attached to the registered service. */
export function setTestScriptRunner(run: SendService['runTestScript'] | undefined): void {
  testRunner = run;
  if (getSendService()) installSendService();
}

/** Registers the sender; `store` binds it to a given store (tests), else the application store. */
export function installSendService(store?: StoreLike): void {
  if (store) boundStore = store;
  const service: SendService = {
    sendPreparedRequest: (request, environment, requestId, options, context) =>
      sendPreparedRequest(request, environment, requestId, options as SendOptions, context.collection),
  };
  if (testRunner) service.runTestScript = testRunner;
  registerSendService(service);
  registerActionProbe(responsivenessProbes);
}

/** Sends a tab's request (the Send button and the send shortcut). */
export function sendTab(tabId: string) {
  return getStore().dispatch(sendRequestInTab(tabId));
}

export function cancelTab(tabId: string) {
  return getStore().dispatch(cancelRequestInTab(tabId));
}

/** Send while idle, cancel while the tab is loading. */
export function sendOrCancelTab(tabId: string) {
  const tab = getStore().getState().tabs.tabsById[tabId];
  return tab?.loading ? cancelTab(tabId) : sendTab(tabId);
}
