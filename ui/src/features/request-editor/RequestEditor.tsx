// The request editor pane: method and URL bar, then the Params, Headers, Body, Auth and Scripts sub-tabs.
import { memo } from 'react';
import { useAppSelector } from '../../store/hooks';
import { Tabs } from '../../components/Tabs';
import { useVariableScope } from '../variables';
import { UrlBar } from './UrlBar';
import { ParamsTab } from './ParamsTab';
import { HeadersTab } from './HeadersTab';
import { BodyTab, type GraphQLBodyEditor } from './BodyTab';
import { AuthTab } from './AuthTab';
import { RequestDocsTab } from '../docs';
import { ScriptsTab } from '../scripts';
import { selectSubTab } from './selectors';
import { useTabActions } from './useTabActions';
import './requestEditor.css';

const SUB_TABS = ['params', 'headers', 'body', 'auth', 'scripts', 'docs'] as const;

const countActive = (rows: { enabled?: boolean; key?: string }[] | undefined) => (rows ?? []).filter((r) => r.enabled && r.key).length;

export const RequestEditor = memo(function RequestEditor({ tabId, graphqlBodyEditor }: { tabId: string; graphqlBodyEditor?: GraphQLBodyEditor }) {
  const exists = useAppSelector((s) => !!s.tabs.tabsById[tabId]);
  const stored = useAppSelector((s) => selectSubTab(s, tabId));
  const paramCount = useAppSelector((s) => countActive(s.tabs.tabsById[tabId]?.request.params));
  const headerCount = useAppSelector((s) => countActive(s.tabs.tabsById[tabId]?.request.headers));
  const hasBody = useAppSelector((s) => (s.tabs.tabsById[tabId]?.request.body?.type ?? 'none') !== 'none');
  const authType = useAppSelector((s) => s.tabs.tabsById[tabId]?.request.auth?.type ?? 'none');
  const scope = useVariableScope({ tabId });
  const a = useTabActions(tabId);
  if (!exists) return null;
  const current = (SUB_TABS as readonly string[]).includes(stored) ? stored : 'params';
  const items = [
    { id: 'params', label: 'Params', badge: paramCount ? String(paramCount) : undefined },
    { id: 'headers', label: 'Headers', badge: headerCount ? String(headerCount) : undefined },
    { id: 'body', label: 'Body', badge: hasBody ? '•' : undefined },
    { id: 'auth', label: 'Auth', badge: authType !== 'none' && authType !== 'inherit' ? '•' : undefined },
    { id: 'scripts', label: 'Scripts' },
    { id: 'docs', label: 'Docs' },
  ];
  return (
    <section className="request-editor" aria-label="Request editor">
      <UrlBar tabId={tabId} scope={scope} />
      <Tabs items={items} value={current} onChange={a.setSubTab} ariaLabel="Request sections" className="re-subtabs" />
      <div className="re-panel" role="tabpanel" aria-labelledby={`tab-${current}`}>
        {current === 'params' && <ParamsTab tabId={tabId} scope={scope} />}
        {current === 'headers' && <HeadersTab tabId={tabId} scope={scope} />}
        {current === 'body' && <BodyTab tabId={tabId} scope={scope} graphqlBodyEditor={graphqlBodyEditor} />}
        {current === 'auth' && <AuthTab tabId={tabId} scope={scope} />}
        {current === 'scripts' && <ScriptsTab tabId={tabId} />}
        {current === 'docs' && <RequestDocsTab tabId={tabId} />}
      </div>
    </section>
  );
});
