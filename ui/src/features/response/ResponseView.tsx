import { useEffect, useMemo, useState } from 'react';
import { Tabs } from '../../components/Tabs';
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
import { setCookieTexts, type NormalizedResponse } from '../send';
import { ResponseMeta } from './ResponseMeta';
import { BodyPanel } from './BodyPanel';
import { CookiesPanel, HeadersPanel, TestsPanel, TimelinePanel } from './DetailPanels';
import { SaveExampleDialog } from './SaveExampleDialog';
import './response.css';

const lastPayload = new Map<string, unknown[]>();

/** The response pane of a request tab. */
export function ResponseView({ tabId, onArtifactBodyLoaded }: { tabId: string; onArtifactBodyLoaded?: (body: unknown) => void }) {
  const loading = useAppSelector((s) => s.tabs.tabsById[tabId]?.loading ?? false);
  const error = useAppSelector((s) => s.tabs.tabsById[tabId]?.error ?? null);
  const response = useAppSelector((s) => (s.tabs.tabsById[tabId]?.response ?? null) as NormalizedResponse | null);

  if (loading)
    return (
      <div className="resp-pane resp-state" role="status" aria-label="Response">
        <div className="resp-state-title">Loading...</div>
        <div className="resp-state-text">Waiting for response from the server.</div>
      </div>
    );
  if (error)
    return (
      <div className="resp-pane resp-state" role="alert" aria-label="Response">
        <div className="resp-state-title">Could not get response</div>
        <div className="resp-state-text resp-error-text">{error}</div>
      </div>
    );
  if (!response)
    return (
      <div className="resp-pane resp-state" aria-label="Response">
        <EmptyState title="Send a request to see the response">
          Press <KeyHint keys={shortcutKeys('sendRequest')} /> to send
        </EmptyState>
      </div>
    );
  return <LoadedResponse tabId={tabId} response={response} onArtifactBodyLoaded={onArtifactBodyLoaded} />;
}

function LoadedResponse({ tabId, response, onArtifactBodyLoaded }: { tabId: string; response: NormalizedResponse; onArtifactBodyLoaded?: (body: unknown) => void }) {
  const dispatch = useAppDispatch();
  const view = useAppSelector((s) => selectTabResponseView(s, tabId));
  const request = useAppSelector((s) => s.tabs.tabsById[tabId]?.request);
  const inCollection = useAppSelector((s) => {
    const tab = s.tabs.tabsById[tabId];
    return !!tab?.requestId && !tab.exampleId && selectCollectionIndex(s).requestToCollection.has(tab.requestId);
  });
  const [saving, setSaving] = useState(false);

  // A new payload puts the view back on the body with filter and search closed. The last payload of
  // each tab is remembered across remounts, so coming back to a tab keeps its view.
  const [generation, setGeneration] = useState(0);
  useEffect(() => {
    const key = [response.status, response.headers, response.body];
    const last = lastPayload.get(tabId);
    lastPayload.set(tabId, key);
    if (last && (last[0] !== key[0] || last[1] !== key[1] || last[2] !== key[2])) {
      dispatch(resetResponseViewForPayloadChange({ tabId }));
      setGeneration((g) => g + 1);
    }
  }, [response.status, response.headers, response.body, tabId, dispatch]);

  const hasCookies = setCookieTexts(response.headers).length > 0;
  const hasRedirects = (response.redirectChain?.length ?? 0) > 0;
  const hasScript = !!request?.testScript?.trim();
  const hasTests = hasScript || response.testResults !== undefined;
  const items = useMemo(() => {
    const list = [
      { id: 'body', label: 'Body' },
      { id: 'headers', label: 'Headers', badge: Object.keys(response.headers ?? {}).length || undefined },
    ];
    if (hasCookies) list.push({ id: 'cookies', label: 'Cookies', badge: setCookieTexts(response.headers).length });
    if (hasRedirects) list.push({ id: 'timeline', label: 'Timeline', badge: undefined });
    if (hasTests) list.push({ id: 'tests', label: 'Test Results', badge: undefined });
    return list;
  }, [response.headers, hasCookies, hasRedirects, hasTests]);
  const active = items.some((i) => i.id === view.activeTab) ? view.activeTab : 'body';

  return (
    <div className="resp-pane" aria-label="Response" role="region">
      <ResponseMeta response={response} onSaveExample={inCollection ? () => setSaving(true) : undefined} />
      <Tabs
        items={items}
        value={active}
        onChange={(id) => dispatch(setResponseActiveTab({ tabId, value: id }))}
        ariaLabel="Response sections"
        className="resp-tabs"
      />
      <div className="resp-content" role="tabpanel" aria-label={items.find((i) => i.id === active)?.label}>
        {active === 'body' && <BodyPanel key={generation} tabId={tabId} response={response} view={view} onArtifactBodyLoaded={onArtifactBodyLoaded} />}
        {active === 'headers' && <HeadersPanel headers={response.headers} />}
        {active === 'cookies' && <CookiesPanel response={response} />}
        {active === 'timeline' && <TimelinePanel response={response} />}
        {active === 'tests' && <TestsPanel testResults={response.testResults} hasScript={hasScript} />}
      </div>
      {saving && request && <SaveExampleDialog request={request} response={response} onClose={() => setSaving(false)} />}
    </div>
  );
}
