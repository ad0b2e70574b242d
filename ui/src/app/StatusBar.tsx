import { useEffect, useState } from 'react';
import { PanelLeftClose, PanelLeftOpen, GitBranch, Cookie, KeyRound, SquareTerminal } from 'lucide-react';
import { Tooltip } from '../components/Tooltip';
import { useAppSelector, selectActiveEnvironment } from '../store';
import { useShell } from '../store/shell';
import { gitStatusText, GIT_AGE_REFRESH_MS } from './gitAge';
import { openCookies, openVault, toggleConsole, toggleSidebar } from './actions';
import { NO_COLOR } from './EnvironmentSwitcher';

function useNow(intervalMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = window.setInterval(() => setNow(Date.now()), intervalMs);
    return () => window.clearInterval(t);
  }, [intervalMs]);
  return now;
}

function GitState({ lastExport }: { lastExport: number }) {
  const now = useNow(GIT_AGE_REFRESH_MS);
  const { text, tooltip } = gitStatusText(lastExport, now);
  return (
    <Tooltip text={tooltip} side="top">
      <span className="status-item status-git" tabIndex={0}>
        <GitBranch size={12} aria-hidden="true" />
        {text}
      </span>
    </Tooltip>
  );
}

/** The strip at the window's bottom: sidebar, workspace, environment, git, cookies, vault, console. */
export function StatusBar() {
  const sidebarOpen = useShell((s) => s.sidebarOpen);
  const consoleOpen = useShell((s) => s.consoleOpen);
  const workspace = useAppSelector((s) => s.workspaces.list.find((w) => w.id === s.workspaces.activeId));
  const env = useAppSelector(selectActiveEnvironment);
  const git = workspace?.gitConfig;

  return (
    <footer className="statusbar">
      <button type="button" className="status-button" aria-label={sidebarOpen ? 'Hide sidebar' : 'Show sidebar'} onClick={toggleSidebar}>
        {sidebarOpen ? <PanelLeftClose size={13} aria-hidden="true" /> : <PanelLeftOpen size={13} aria-hidden="true" />}
      </button>
      <span className="status-item status-workspace">{workspace?.name || 'No Workspace'}</span>
      <span className="status-item status-env">
        {env && <span className="env-dot" style={{ background: env.color || NO_COLOR }} aria-hidden="true" />}
        {env ? env.name : 'No Environment'}
      </span>
      {git?.enabled && <GitState lastExport={git.lastSync || 0} />}
      <div className="status-spacer" />
      <button type="button" className="status-button" onClick={openCookies}>
        <Cookie size={12} aria-hidden="true" />
        Cookies
      </button>
      <button type="button" className="status-button" onClick={openVault}>
        <KeyRound size={12} aria-hidden="true" />
        Vault
      </button>
      <button type="button" className="status-button" aria-pressed={consoleOpen} onClick={toggleConsole}>
        <SquareTerminal size={12} aria-hidden="true" />
        Console
      </button>
    </footer>
  );
}
