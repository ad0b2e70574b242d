// Sending and cancelling a tab's request: the one entry every Send trigger dispatches (the URL bar's
// button and Enter, the send shortcut, the menu). The send itself is the services' send routine.
import { createAsyncThunk, type ThunkAction, type UnknownAction } from '@reduxjs/toolkit';
import { resolveInheritedAuth } from '../../model/auth';
import {
  addHistoryItem,
  addLog,
  CANCEL_REQUEST,
  collectionIdOfRequest,
  markTabAsSaved,
  SEND_REQUEST,
  TAB_STAYS_SAVED,
  UNKNOWN_SEND_ERROR,
  updateCollection,
  updateRequestInCollection,
  updateRequestInTab,
  storeSendDeps,
  type RootState,
  type SendRejection,
  type Services,
  type TabResponse,
} from '../../store';

// --- the tab's send and cancel ----------------------------------------------------------------------

const enabledMap = (rows: { key: string; value: string; enabled?: boolean }[] | undefined, onlyEnabled: boolean) => {
  const out: Record<string, string> = {};
  for (const v of rows ?? []) if (!onlyEnabled || v.enabled !== false) out[v.key] = v.value;
  return out;
};

/** Same names, values and order. */
function sameHeaderMap(a: Record<string, string> | undefined, b: Record<string, string>): boolean {
  if (!a) return false;
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  return ka.length === kb.length && ka.every((k, i) => k === kb[i] && a[k] === b[k]);
}

/** The send of one tab: `tabs/sendRequest` with its pending, fulfilled and rejected actions. */
const sendTabRequest = createAsyncThunk<
  { tabId: string; response: TabResponse },
  string,
  { state: RootState; extra: Services; rejectValue: SendRejection }
>(
  SEND_REQUEST,
  async (tabId, { getState, dispatch, rejectWithValue, extra }) => {
    const start = getState();
    const tab = start.tabs.tabsById[tabId];
    if (!tab) return rejectWithValue({ tabId, error: 'Tab not found' });
    const sent = tab.request;
    const wasDirty = tab.isDirty;
    try {
      dispatch(addHistoryItem(sent));
      const collections = start.collections.collections;
      const collectionId = collectionIdOfRequest(start.collections, sent.id);
      const collection = collections.find((c) => c.id === collectionId) ?? null;
      const request = sent.auth?.type === 'inherit' ? { ...sent, auth: resolveInheritedAuth(sent, collection) } : sent;
      const environments = start.environments;
      const environment = environments.environments.find((e) => e.id === environments.activeEnvironmentId) ?? null;
      // The composer is there at once once loaded, so the native send starts in this turn.
      const store = { getState, dispatch };
      const composing = extra.compose(store);
      const composer = 'then' in composing ? await composing : composing;
      const result = await extra.send(storeSendDeps(store, extra.bridge, composer, collection), request, environment, tabId);
      let response: TabResponse = result.response;
      if (response.status === 0) {
        const message = (response.body as { message?: unknown } | undefined)?.message;
        return rejectWithValue({ tabId, error: typeof message === 'string' && message ? message : UNKNOWN_SEND_ERROR });
      }
      const autoHeaders = result.autoHeaders ?? {};
      // Tokens refreshed before the send are what is kept: in the request's own auth, or in the
      // collection's when the request inherits it.
      const refreshedAuth = result.refreshedRequest?.auth;
      const ownRefresh = refreshedAuth && sent.auth?.type !== 'inherit' ? refreshedAuth : undefined;
      if (refreshedAuth && sent.auth?.type === 'inherit' && collection)
        dispatch(updateCollection({ id: collection.id, auth: { ...(collection.auth ?? { type: 'oauth2' }), ...refreshedAuth } }));
      const kept = ownRefresh ? { ...sent, auth: ownRefresh } : sent;
      const editedDuringSend = getState().tabs.tabsById[tabId]?.request !== sent;
      // The same automatic headers as the tab already holds change nothing; skipping the edit spares a
      // redraw of the request editor on every send.
      const unchanged = !ownRefresh && sameHeaderMap(getState().tabs.tabsById[tabId]?.request.autoHeaders, autoHeaders);
      const endsSaved = !wasDirty && !editedDuringSend;
      if (!unchanged)
        dispatch({
          ...updateRequestInTab({ tabId, changes: ownRefresh ? { autoHeaders, auth: ownRefresh } : { autoHeaders } }),
          meta: { [TAB_STAYS_SAVED]: endsSaved },
        });
      // Only a tab that shows a stored request writes back; a duplicated tab must not overwrite its original.
      if (collection && tab.requestId === sent.id) {
        const latest = getState().tabs.tabsById[tabId]?.request;
        // A tab that ends up saved is not marked modified in between: the bar and header would redraw twice.
        dispatch({ ...updateRequestInCollection({ ...kept, autoHeaders }), meta: { [TAB_STAYS_SAVED]: endsSaved } });
        // Edits typed while the request was running stay in the tab.
        if (editedDuringSend && latest) dispatch(updateRequestInTab({ tabId, changes: latest }));
      }
      // A tab that is still clean needs no action (each one runs every mounted selector).
      if (endsSaved && getState().tabs.tabsById[tabId]?.isDirty) dispatch(markTabAsSaved(tabId));
      if (sent.testScript && sent.testScript.trim()) {
        try {
          const testResults = await extra.runTestScript({
            request: sent,
            response,
            environment: enabledMap(environment?.variables, false),
            collectionVariables: enabledMap(collection?.variables, true),
          });
          response = { ...response, testResults };
        } catch (err) {
          console.error('Test script failed:', err);
        }
      }
      return { tabId, response };
    } catch (err) {
      const message = err instanceof Error ? err.message : typeof err === 'string' ? err : '';
      return rejectWithValue({ tabId, error: message || UNKNOWN_SEND_ERROR });
    }
  },
);

type SendOutcome = ReturnType<ReturnType<typeof sendTabRequest>>;

// The sends of each store that have not ended, by tab: the one running, or one waiting for a
// cancelled one to end.
const unfinished = new WeakMap<object, Map<string, { done: SendOutcome | Promise<Awaited<SendOutcome>>; waiting: boolean }>>();
const unfinishedIn = (services: Services) => {
  let map = unfinished.get(services);
  if (!map) unfinished.set(services, (map = new Map()));
  return map;
};

/**
 * Sends the tab's request under the tab's id, then stores the response on the tab; the one entry of
 * every Send trigger. A tab sends once at a time: a Send while its request runs hands back the running
 * send, and a Send right after a cancel starts once the cancelled send has ended, so that send's late
 * answer never lands on the new one. Nothing waits when the tab is idle: the native send starts in
 * this turn.
 */
function sendTab(tabId: string): ThunkAction<Promise<Awaited<SendOutcome>>, RootState, Services, UnknownAction> {
  return (dispatch, getState, services) => {
    const sends = unfinishedIn(services);
    const earlier = sends.get(tabId);
    if (earlier && (earlier.waiting || getState().tabs.tabsById[tabId]?.loading)) return Promise.resolve(earlier.done);
    const forget = (entry: { done: unknown }) => () => {
      if (sends.get(tabId) === entry) sends.delete(tabId);
    };
    const start = () => {
      const entry = { done: dispatch(sendTabRequest(tabId)), waiting: false };
      sends.set(tabId, entry);
      void entry.done.finally(forget(entry));
      return entry.done;
    };
    if (!earlier) return start();
    const entry = { done: Promise.resolve(earlier.done).then(start), waiting: true };
    sends.set(tabId, entry);
    void entry.done.finally(forget(entry));
    return entry.done;
  };
}

/** `tabs/sendRequest` (the tab's send; its lifecycle actions are those of the slice's reducers). */
export const sendRequestInTab = Object.assign(sendTab, {
  typePrefix: sendTabRequest.typePrefix,
  pending: sendTabRequest.pending,
  fulfilled: sendTabRequest.fulfilled,
  rejected: sendTabRequest.rejected,
});

/** `tabs/cancelRequest`: cancels the tab's running request at the engine. */
export const cancelRequestInTab = createAsyncThunk<
  { tabId: string; canceled: boolean },
  string,
  { state: RootState; extra: Services; rejectValue: SendRejection }
>(CANCEL_REQUEST, async (tabId, { getState, dispatch, rejectWithValue, extra }) => {
  if (!getState().tabs.tabsById[tabId]) return rejectWithValue({ tabId, error: 'Tab not found' });
  try {
    let result: { ok?: boolean; canceled?: boolean } | null | undefined;
    try {
      result = (await extra.bridge.cancelRequest(tabId)) as typeof result;
    } catch {
      result = { ok: false, canceled: false };
    }
    if (!result?.ok) return rejectWithValue({ tabId, error: 'Failed to cancel request' });
    dispatch(addLog({ level: 'INFO', message: `Canceled request for tab ${tabId}` }));
    return { tabId, canceled: result.canceled === true };
  } catch (err) {
    return rejectWithValue({ tabId, error: (err instanceof Error && err.message) || 'Unknown error' });
  }
});
