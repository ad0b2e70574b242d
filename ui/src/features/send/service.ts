// Plugs the send routine into the store's send and cancel actions.
import { cancelRequestInTab, getStore, registerSendService, sendRequestInTab, type SendService } from '../../store';
import { getSendService } from '../../store/sendService';
import type { Collection, Environment, Request } from '../../model/types';
import { getComposer, type Composer } from './composer';
import { sendPreparedRequest as runSend, type PreparedResult, type SendOptions } from './sendPreparedRequest';
import type { SendBridge } from './sendWithTimeout';
import { failureResponse } from './sendWithTimeout';

function pageBridge(): SendBridge {
  const api = (globalThis as { window?: { desktopAPI?: SendBridge } }).window?.desktopAPI;
  if (api) return api;
  const outside = () => Promise.reject(new Error('desktopAPI is only available inside the Tolvek application'));
  return { sendRequest: outside, cancelRequest: outside };
}

// The send of each request id that reached the engine last. A second send under the same id replaces
// the first at the engine, which then answers the first with "Request cancelled"; that first send
// takes the answer of the one that replaced it, so a superseded send never paints its cancellation
// over the newer result (one key press can start two sends: the URL bar and the shortcut).
const latest = new Map<string, { seq: number; result: Promise<PreparedResult> }>();
let seqCounter = 0;

const ENGINE_CANCELLED = 'Request cancelled';

/** The send routine against the application store and the page's bridge. */
export function sendPreparedRequest(
  request: Request,
  environment: Environment | null,
  requestId: string,
  options: SendOptions = {},
  collection: Collection | null = null,
): Promise<PreparedResult> {
  const seq = ++seqCounter;
  let settle!: (r: PreparedResult | Promise<PreparedResult>) => void;
  const out = new Promise<PreparedResult>((r) => (settle = r));
  const base = pageBridge();
  const bridge: SendBridge = {
    sendRequest: (payload) => {
      latest.set(requestId, { seq, result: out });
      return base.sendRequest(payload);
    },
    cancelRequest: (id) => base.cancelRequest(id),
  };
  runOnce(request, environment, requestId, options, collection, bridge).then((r) => {
    const newest = latest.get(requestId);
    const message = (r.response.body as { message?: unknown } | undefined)?.message;
    if (newest && newest.seq !== seq && r.response.status === 0 && message === ENGINE_CANCELLED) settle(newest.result);
    else {
      if (newest?.seq === seq) latest.delete(requestId);
      settle(r);
    }
  });
  return out;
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
