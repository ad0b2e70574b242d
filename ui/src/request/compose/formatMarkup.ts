// The tag indenter is shared with the response formatter; it lives in the model.
export { formatMarkup } from '../../model/formatMarkup';
