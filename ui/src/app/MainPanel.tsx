import { Suspense, type ReactNode } from 'react';
import { TabBar } from '../features/tabs';
import { SplitGroup, SplitHandle, SplitPanel } from '../components/SplitPane';
import { useAppSelector, setSidebarActiveTab, getStore } from '../store';
import { useShell, type ActiveView } from '../store/shell';
import { ErrorBoundary } from './ErrorBoundary';
import { EnvironmentSwitcher } from './EnvironmentSwitcher';
import { StartPage } from './StartPage';
import { CollectionPage, ConsolePanel, CollectionRunnerLayout, ManageEnvironmentView, ManageWorkspacePage, TabArea, VaultPage } from './lazyScreens';
import { closeVault, closeWorkspacePage, toggleConsole } from './actions';


const Loading = () => <div className="view-loading" aria-busy="true" />;

function ActiveViewContent({ view }: { view: ActiveView }) {
  const vaultOpen = useAppSelector((s) => s.modals.isVaultOpen);
  const workspaceOpen = useAppSelector((s) => s.modals.isManageWorkspaceOpen);
  const section = useShell((s) => s.workspacePageSection);

  if (view.startsWith('collection:')) {
    const id = view.slice('collection:'.length);
    return <CollectionPage collectionId={id} />;
  }
  if (view === 'vault' && vaultOpen) return <VaultPage onClose={closeVault} />;
  if (view === 'manage-workspace' && workspaceOpen) return <ManageWorkspacePage section={section} onClose={closeWorkspacePage} />;
  return <TabArea startPage={<StartPage />} />;
}

/** What the main panel shows: a rail section that takes it over, or the active view. */
function ViewArea() {
  const section = useAppSelector((s) => s.settings.sidebarActiveTab);
  const view = useShell((s) => s.activeView);
  let content: ReactNode;
  let area = 'This view';
  if (section === 'environment') {
    area = 'Environments';
    content = <ManageEnvironmentView onClose={() => getStore().dispatch(setSidebarActiveTab('collections'))} />;
  } else if (section === 'collection-runner') {
    area = 'Collection Runner';
    content = <CollectionRunnerLayout />;
  } else {
    content = <ActiveViewContent view={view} />;
  }
  return (
    <ErrorBoundary area={area} key={`${section}|${view}`}>
      <Suspense fallback={<Loading />}>{content}</Suspense>
    </ErrorBoundary>
  );
}

export function MainPanel() {
  const consoleOpen = useShell((s) => s.consoleOpen);
  const horizontal = useAppSelector((s) => s.settings.responseLayout === 'horizontal');
  return (
    <main className="main-panel">
      <ErrorBoundary area="Tab bar" compact>
        <TabBar environmentSwitcher={<EnvironmentSwitcher />} />
      </ErrorBoundary>
      <div className="main-views">
        <SplitGroup direction="vertical" id="main-console">
          <SplitPanel id="view" defaultSize={consoleOpen ? 70 : 100} minSize={20}>
            <div className="view-area">
              <ViewArea />
            </div>
          </SplitPanel>
          {consoleOpen && (
            <>
              <SplitHandle label="Resize console" />
              <SplitPanel id="console" defaultSize={30} minSize={10} maxSize={horizontal ? 60 : 80} collapsible>
                <ErrorBoundary area="Console" onClose={toggleConsole}>
                  <Suspense fallback={<Loading />}>
                    <ConsolePanel />
                  </Suspense>
                </ErrorBoundary>
              </SplitPanel>
            </>
          )}
        </SplitGroup>
      </div>
    </main>
  );
}
