import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Tabs, type TabItem } from '../../components/Tabs';
import { EmptyState } from '../../components/EmptyState';
import { KeyHint } from '../../components/KeyHint';
import {
  resetResponseViewForPayloadChange,
  selectCollectionIndex,
  setResponseActiveTab,
  useAppDispatch,
  useAppSelector,
} from '../../store';
import { shortcutKeys } from '../shortcuts';
import { selectTabResponseView } from './selectors';
import { isBase64Body, setCookieTexts, type NormalizedResponse } from '../../request/responseTypes';
import { ResponseMeta } from './ResponseMeta';
import { BodyPanel } from './BodyPanel';
import { CookiesPanel, HeadersPanel, TestsPanel, TimelinePanel } from './DetailPanels';
import { SaveExampleDialog } from './SaveExampleDialog';
import './response.css';

const lastPayload = new Map<string, unknown[]>();

// Parts of the pane that a send leaves as they are (the pane is only hidden while it runs, and a new
// answer often keeps its headers' shape) skip their redraw.
const MemoMeta = memo(ResponseMeta);
const MemoTabs = memo(Tabs);
const MemoHeaders = memo(HeadersPanel);
const MemoCookies = memo(CookiesPanel);
const MemoTimeline = memo(TimelinePanel);
const MemoTests = memo(TestsPanel);
const MemoBody = memo(BodyPanel);

/** Same ids, labels and badges: the sub-tab strip stays as it is. */
function sameItems(a: TabItem[], b: TabItem[]) {
  return a.length === b.length && a.every((x, i) => x.id === b[i].id && x.label === b[i].label && x.badge === b[i].badge);
}

/** Bodies up to this size keep their pane mounted while the next send runs. */
const KEEP_MOUNTED_CHARS = 256 * 1024;
// Small byte bodies too: a body-less answer (a 204) comes as empty bytes, and rebuilding the pane for
// each of them costs far more than the answer itself.
export const keepable = (r: NormalizedResponse) => {
  const b = r.body;
  if (b === null || b === undefined) return true;
  if (typeof b === 'string') return b.length <= KEEP_MOUNTED_CHARS;
  if (isBase64Body(b)) return b.data.length <= KEEP_MOUNTED_CHARS;
  return typeof b !== 'object';
};

/** The response pane of a request tab. */
export function ResponseView({ tabId, onArtifactBodyLoaded }: { tabId: string; onArtifactBodyLoaded?: (body: unknown) => void }) {
  const loading = useAppSelector((s) => s.tabs.tabsById[tabId]?.loading ?? false);
  const error = useAppSelector((s) => s.tabs.tabsById[tabId]?.error ?? null);
  const response = useAppSelector((s) => (s.tabs.tabsById[tabId]?.response ?? null) as NormalizedResponse | null);
  // The last response stays mounted (hidden) while a send runs or after a failure, so the next answer
  // updates the editor in place instead of building the whole pane again.
  // A large body is let go instead: an editor holding megabytes is not worth keeping behind a send.
  const kept = useRef<NormalizedResponse | null>(null);
  if (response) kept.current = response;
  else if ((!loading && !error) || (kept.current && !keepable(kept.current))) kept.current = null;
  const shown = kept.current;

  // Over a kept response the loading state stays mounted and is only shown for a send: putting the
  // state's boxes in and taking them out again costs more than the answer itself.
  const loadingState = (active: boolean) => (
    <div
      key="loading"
      className={active ? 'resp-pane resp-state' : 'resp-veil'}
      role={active ? 'status' : undefined}
      aria-label={active ? 'Response' : undefined}
      aria-hidden={active ? undefined : true}
    >
      <div className="resp-state-title">Loading...</div>
      <div className="resp-state-text">Waiting for response from the server.</div>
    </div>
  );
  let state: JSX.Element | null = null;
  if (loading) state = shown ? null : loadingState(true);
  else if (error)
    state = (
      <div className="resp-pane resp-state" role="alert" aria-label="Response">
        <div className="resp-state-title">Could not get response</div>
        <div className="resp-state-text resp-error-text">{error}</div>
      </div>
    );
  else if (!response)
    state = (
      <div className="resp-pane resp-state" aria-label="Response">
        <EmptyState title="Send a request to see the response">
          Press <KeyHint keys={shortcutKeys('sendRequest')} /> to send
        </EmptyState>
      </div>
    );
  return (
    <div className="resp-view">
      {state}
      {shown && (
        <LoadedResponse tabId={tabId} response={shown} hidden={loading || state !== null} onArtifactBodyLoaded={onArtifactBodyLoaded} />
      )}
      {shown && loadingState(loading)}
    </div>
  );
}

const LoadedResponse = memo(function LoadedResponse({
  tabId,
  response,
  hidden,
  onArtifactBodyLoaded,
}: {
  tabId: string;
  response: NormalizedResponse;
  hidden: boolean;
  onArtifactBodyLoaded?: (body: unknown) => void;
}) {
  const dispatch = useAppDispatch();
  const view = useAppSelector((s) => selectTabResponseView(s, tabId));
  // Not the request itself: a send writes it back into its collection, which must not redraw the pane.
  const hasScript = useAppSelector((s) => !!s.tabs.tabsById[tabId]?.request.testScript?.trim());
  const inCollection = useAppSelector((s) => {
    const tab = s.tabs.tabsById[tabId];
    return !!tab?.requestId && !tab.exampleId && selectCollectionIndex(s).requestToCollection.has(tab.requestId);
  });
  const [saving, setSaving] = useState(false);
  const openSave = useCallback(() => setSaving(true), []);
  const closeSave = useCallback(() => setSaving(false), []);
  const onTab = useCallback((id: string) => dispatch(setResponseActiveTab({ tabId, value: id })), [dispatch, tabId]);
  // Hiding the pane for a send and showing it again leaves the body panel as it is.
  const hiddenRef = useRef(hidden);
  hiddenRef.current = hidden;

  // A new payload puts the view back on the body with filter and search closed (the body panel drops
  // its own state for it). The last payload of each tab is remembered across remounts, so coming back
  // to a tab keeps its view.
  // A view already in that state is left alone: the action would only run every mounted selector.
  const viewRef = useRef(view);
  viewRef.current = view;
  useEffect(() => {
    const key = [response.status, response.headers, response.body];
    const last = lastPayload.get(tabId);
    lastPayload.set(tabId, key);
    const v = viewRef.current;
    const isReset = v.activeTab === 'body' && !v.filterVisible && v.filterQuery === '' && !v.showSearch;
    if (last && (last[0] !== key[0] || last[1] !== key[1] || last[2] !== key[2]) && !isReset) dispatch(resetResponseViewForPayloadChange({ tabId }));
  }, [response.status, response.headers, response.body, tabId, dispatch]);

  const hasCookies = setCookieTexts(response.headers).length > 0;
  const hasRedirects = (response.redirectChain?.length ?? 0) > 0;
  const hasTests = hasScript || response.testResults !== undefined;
  const lastItems = useRef<TabItem[] | null>(null);
  const items = useMemo(() => {
    const list: TabItem[] = [
      { id: 'body', label: 'Body' },
      { id: 'headers', label: 'Headers', badge: Object.keys(response.headers ?? {}).length || undefined },
    ];
    if (hasCookies) list.push({ id: 'cookies', label: 'Cookies', badge: setCookieTexts(response.headers).length });
    if (hasRedirects) list.push({ id: 'timeline', label: 'Timeline', badge: undefined });
    if (hasTests) list.push({ id: 'tests', label: 'Test Results', badge: undefined });
    return lastItems.current && sameItems(lastItems.current, list) ? lastItems.current : list;
  }, [response.headers, hasCookies, hasRedirects, hasTests]);
  lastItems.current = items;
  const active = items.some((i) => i.id === view.activeTab) ? view.activeTab : 'body';

  return (
    <div className="resp-pane" aria-label="Response" role="region" hidden={hidden} aria-hidden={hidden || undefined}>
      <MemoMeta response={response} onSaveExample={inCollection ? openSave : undefined} />
      <MemoTabs items={items} value={active} onChange={onTab} ariaLabel="Response sections" className="resp-tabs" />
      <div className="resp-content" role="tabpanel" aria-label={items.find((i) => i.id === active)?.label as string | undefined}>
        {active === 'body' && <MemoBody tabId={tabId} response={response} view={view} hiddenRef={hiddenRef} onArtifactBodyLoaded={onArtifactBodyLoaded} />}
        {active === 'headers' && <MemoHeaders headers={response.headers} />}
        {active === 'cookies' && <MemoCookies response={response} />}
        {active === 'timeline' && <MemoTimeline response={response} />}
        {active === 'tests' && <MemoTests testResults={response.testResults} hasScript={hasScript} />}
      </div>
      {saving && <SaveExample tabId={tabId} response={response} onClose={closeSave} />}
    </div>
  );
});

function SaveExample({ tabId, response, onClose }: { tabId: string; response: NormalizedResponse; onClose: () => void }) {
  const request = useAppSelector((s) => s.tabs.tabsById[tabId]?.request);
  return request ? <SaveExampleDialog request={request} response={response} onClose={onClose} /> : null;
}
