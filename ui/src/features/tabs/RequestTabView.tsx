import { lazy, memo, Suspense } from 'react';
import { useAppSelector } from '../../store/hooks';
import { SplitGroup, SplitHandle, SplitPanel } from '../../components/SplitPane';
import { RequestEditor } from '../request-editor';
import { ResponseView } from '../response';
import { RequestHeader } from './RequestHeader';
import { FolderPage } from './FolderPage';

// The GraphQL view brings graphql-js and its editor support: loaded only when a GraphQL tab shows.
const GraphQLLayout = lazy(() => import('../graphql').then((m) => ({ default: m.GraphQLLayout })));
const GraphQLResponsePane = lazy(() => import('../graphql').then((m) => ({ default: m.GraphQLResponsePane })));
// A GraphQL body in a REST request tab uses the same query editor.
const GraphQLQueryEditor = lazy(() => import('../graphql').then((m) => ({ default: m.QueryEditor })));
import { ExamplePage } from '../docs';

/** One request tab: header, then the folder page, the example page, or the editor and the response. */
export const RequestTabView = memo(function RequestTabView({ tabId }: { tabId: string }) {
  const kind = useAppSelector((s) => {
    const t = s.tabs.tabsById[tabId];
    if (!t) return 'gone';
    if (t.folderTabId) return 'folder';
    if (t.exampleId) return 'example';
    return t.request.requestType === 'graphql' ? 'graphql' : 'rest';
  });
  const graphqlBody = useAppSelector((s) => s.tabs.tabsById[tabId]?.request.body?.type === 'graphql');
  const layout = useAppSelector((s) => (s.settings.responseLayout === 'horizontal' ? 'horizontal' : 'vertical'));
  if (kind === 'gone') return null;
  if (kind === 'folder') return <FolderPage tabId={tabId} />;
  if (kind === 'example') return <ExamplePage tabId={tabId} />;
  return (
    <div className="request-page">
      <RequestHeader tabId={tabId} />
      {kind === 'graphql' ? (
        <Suspense fallback={null}>
          <GraphQLLayout tabId={tabId} />
        </Suspense>
      ) : (
        <div className="request-split">
          <SplitGroup key={layout} direction={layout} id={`request-split-${tabId}`}>
            <SplitPanel id={`request-${tabId}`} defaultSize={layout === 'vertical' ? 55 : 50} minSize={20}>
              <RequestEditor tabId={tabId} graphqlBodyEditor={GraphQLQueryEditor} />
            </SplitPanel>
            <SplitHandle label="Resize request and response" />
            <SplitPanel id={`response-${tabId}`} defaultSize={layout === 'vertical' ? 45 : 50} minSize={20}>
              {graphqlBody ? (
                <Suspense fallback={null}>
                  <GraphQLResponsePane tabId={tabId} />
                </Suspense>
              ) : (
                <ResponseView tabId={tabId} />
              )}
            </SplitPanel>
          </SplitGroup>
        </div>
      )}
    </div>
  );
});
