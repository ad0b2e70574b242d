// The GraphQL request view: URL bar, the six tabs, and the response view or the subscription panel.
import { memo } from 'react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { setRequestActiveSubTab } from '../../store';
import { Tabs } from '../../components/Tabs';
import { SplitGroup, SplitHandle, SplitPanel } from '../../components/SplitPane';
import { AuthTab, HeadersTab, UrlBar } from '../request-editor';
import { ResponseView } from '../response';
import { ScriptsTab } from '../scripts';
import { useVariableScope } from '../variables';
import { QueryEditor } from './QueryEditor';
import { DocsTab } from './DocsTab';
import { SchemaTab } from './SchemaTab';
import { SubscriptionPanel } from './SubscriptionPanel';
import { isSubscriptionQuery } from './subscriptionDetection';
import './graphql.css';

export const GRAPHQL_TABS = [
  { id: 'query', label: 'Query' },
  { id: 'docs', label: 'Docs' },
  { id: 'auth', label: 'Authorization' },
  { id: 'headers', label: 'Headers' },
  { id: 'schema', label: 'Schema' },
  { id: 'scripts', label: 'Scripts' },
] as const;
const IDS: readonly string[] = GRAPHQL_TABS.map((t) => t.id);

/** The subscription panel for a subscription operation, the response view otherwise. */
export const GraphQLResponsePane = memo(function GraphQLResponsePane({ tabId }: { tabId: string }) {
  const subscription = useAppSelector((s) => {
    const b = s.tabs.tabsById[tabId]?.request.body;
    return b?.type === 'graphql' && isSubscriptionQuery(b.query, b.operationName);
  });
  return subscription ? <SubscriptionPanel tabId={tabId} /> : <ResponseView tabId={tabId} />;
});

export const GraphQLLayout = memo(function GraphQLLayout({ tabId }: { tabId: string }) {
  const dispatch = useAppDispatch();
  const stored = useAppSelector((s) => s.tabs.tabsById[tabId]?.requestActiveSubTab ?? 'query');
  const layout = useAppSelector((s) => (s.settings.responseLayout === 'horizontal' ? 'horizontal' : 'vertical'));
  const scope = useVariableScope({ tabId });
  const current = IDS.includes(stored) ? stored : 'query';
  return (
    <div className="request-split">
      <SplitGroup key={layout} direction={layout} id={`gql-split-${tabId}`}>
        <SplitPanel id={`gql-request-${tabId}`} defaultSize={layout === 'vertical' ? 55 : 50} minSize={20}>
          <section className="request-editor gql-editor" aria-label="GraphQL request">
            <UrlBar tabId={tabId} scope={scope} />
            <Tabs
              items={[...GRAPHQL_TABS]}
              value={current}
              onChange={(id) => dispatch(setRequestActiveSubTab({ tabId, subTab: id }))}
              ariaLabel="GraphQL sections"
              className="re-subtabs"
            />
            <div className="re-panel gql-panel" role="tabpanel" aria-labelledby={`tab-${current}`}>
              {current === 'query' && <QueryEditor tabId={tabId} />}
              {current === 'docs' && <DocsTab tabId={tabId} />}
              {current === 'auth' && <AuthTab tabId={tabId} scope={scope} />}
              {current === 'headers' && <HeadersTab tabId={tabId} scope={scope} />}
              {current === 'schema' && <SchemaTab tabId={tabId} />}
              {current === 'scripts' && <ScriptsTab tabId={tabId} />}
            </div>
          </section>
        </SplitPanel>
        <SplitHandle label="Resize request and response" />
        <SplitPanel id={`gql-response-${tabId}`} defaultSize={layout === 'vertical' ? 45 : 50} minSize={20}>
          <GraphQLResponsePane tabId={tabId} />
        </SplitPanel>
      </SplitGroup>
    </div>
  );
});

export default GraphQLLayout;
