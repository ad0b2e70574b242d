import { Component, type ErrorInfo, type ReactNode } from 'react';

interface Props {
  /** What this part of the window is, in the user's words ("Sidebar", "Settings"). */
  area: string;
  children: ReactNode;
  /** Called by "Close" for dialogs, so a broken dialog can be dismissed. */
  onClose?: () => void;
  compact?: boolean;
}

interface State {
  error: Error | null;
}

/** A failing part of the window shows what failed and a way to retry; the rest stays usable. */
export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: Error, info: ErrorInfo) {
    console.error(`${this.props.area} failed:`, error, info.componentStack);
  }

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    const loadFailed = /dynamically imported module|Importing a module script failed|Failed to fetch/i.test(error.message);
    return (
      <div role="alert" className={['area-error', this.props.compact && 'area-error-compact'].filter(Boolean).join(' ')}>
        <div className="area-error-title">{this.props.area} could not be shown.</div>
        <div className="area-error-text">{loadFailed ? 'Its module could not be loaded.' : error.message || 'An unknown error occurred'}</div>
        <div className="area-error-actions">
          <button type="button" className="btn btn-secondary btn-sm" onClick={() => this.setState({ error: null })}>
            Try again
          </button>
          {this.props.onClose && (
            <button type="button" className="btn btn-ghost btn-sm" onClick={this.props.onClose}>
              Close
            </button>
          )}
        </div>
      </div>
    );
  }
}
