export { ResponseView } from './ResponseView';
