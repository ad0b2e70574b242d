import { useEffect } from 'react';
import { useUpdaterEvents } from '../features/updater';
import { GitFocusNotice, gitSyncManager } from '../features/git-sync';
import { Sidebar } from '../features/sidebar';
import { SplitGroup, SplitHandle, SplitPanel } from '../components/SplitPane';
import { afterPaint } from '../components/afterPaint';
import { useAppSelector } from '../store';
import { setShell, useShell } from '../store/shell';
import { ErrorBoundary } from './ErrorBoundary';
import { TitleBar } from './TitleBar';
import { ActivityRail } from './ActivityRail';
import { StatusBar } from './StatusBar';
import { MainPanel } from './MainPanel';
import { Dialogs } from './Dialogs';
import { useMenuEvents } from './menuEvents';
import { useGlobalKeys } from './keyboard';
import { loadGlobalSearch } from './lazyScreens';
import { preloadServices } from './services';
import { useThemeApplication } from '../features/settings';

/** Sections that take over the main panel and hide the sidebar. */
const FULL_WIDTH_SECTIONS = new Set(['collection-runner', 'environment']);

const openUpdateDialog = (open: boolean) => setShell({ updateOpen: open });

/** The window's frame: title bar, activity rail, sidebar and main panel, status bar, dialogs. */
export function Shell() {
  const sidebarOpen = useShell((s) => s.sidebarOpen);
  const section = useAppSelector((s) => s.settings.sidebarActiveTab);
  const showSidebar = sidebarOpen && !FULL_WIDTH_SECTIONS.has(section);

  useThemeApplication();
  useMenuEvents();
  useGlobalKeys();
  // The update events open and close the update dialog.
  useUpdaterEvents(openUpdateDialog);
  useEffect(() => {
    // Git-folder sync follows store changes from the start (its middleware); an enabled sync exports once now.
    const m = gitSyncManager();
    void m
      .initializeFromSettings()
      .then((ok) => (ok ? m.exportFiles() : undefined))
      .catch((e: unknown) => console.error('Startup git export failed:', e));
  }, []);
  useEffect(() => {
    // Fetched once after the first paint (a timer from the frame's callback runs after it is drawn),
    // so the search opens and a send starts without waiting for their modules, and their parsing
    // does not hold the shell's first frame back.
    return afterPaint(() => {
      void loadGlobalSearch().catch(() => {});
      void preloadServices().catch(() => {});
    });
  }, []);

  return (
    <div className="app-shell">
      <ErrorBoundary area="Title bar" compact>
        <TitleBar />
      </ErrorBoundary>
      <div className="app-body">
        <ErrorBoundary area="Activity bar" compact>
          <ActivityRail />
        </ErrorBoundary>
        <div className="app-panels">
          <SplitGroup direction="horizontal" id="shell-sidebar">
            {showSidebar && (
              <>
                <SplitPanel id="sidebar" defaultSize={22} minSize={15} maxSize={40} className="sidebar-panel">
                  <ErrorBoundary area="Sidebar">
                    <Sidebar />
                  </ErrorBoundary>
                </SplitPanel>
                <SplitHandle label="Resize sidebar" size={6} />
              </>
            )}
            <SplitPanel id="main" defaultSize={showSidebar ? 78 : 100} minSize={30}>
              <MainPanel />
            </SplitPanel>
          </SplitGroup>
        </div>
      </div>
      <ErrorBoundary area="Status bar" compact>
        <StatusBar />
      </ErrorBoundary>
      <Dialogs />
      <GitFocusNotice />
    </div>
  );
}
