# Bash completion for tessaloam: its commands, their options, PNG and HTML files for render and
# directories for new and -C. Installed as share/bash-completion/completions/tessaloam.

# Whether word names long option, whole or abbreviated, as getopt_long takes it: an abbreviation
# names it only when no other long option of the command, listed in $rivals, begins with it
# (render's --format and --force share "--for").
_tessaloam_names() {
    local word=$1 option=$2 rival
    [[ $word == --?* && $option == "$word"* ]] || return 1
    [[ $word == "$option" ]] && return 0
    for rival in ${rivals-}; do
        [[ $rival != "$option" && $rival == "$word"* ]] && return 1
    done
    return 0
}

_tessaloam() {
    local cur prev words cword split
    _init_completion -s || return

    # The command is the first word that is neither an option nor the value of -C; what render
    # and new complete is relative to where the -C options lead, each taken from the last as
    # tessaloam takes them, since that is where tessaloam will run them.
    local i word command="" at=0 dir="" next
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $word == -C ]] || _tessaloam_names "$word" --directory; then
            next=${words[i + 1]}
            ((i++))
        elif [[ $word == --*=* ]] && _tessaloam_names "${word%%=*}" --directory; then
            next=${word#*=}
        elif [[ $word == -C?* ]]; then
            next=${word#-C}
        elif [[ $word == -* ]]; then
            continue
        else
            command=$word
            at=$i
            break
        fi
        __expand_tilde_by_ref next
        if [[ -z $dir || $next == /* ]]; then
            dir=$next
        else
            dir=$dir/$next
        fi
    done

    if [[ -z $command ]]; then
        if [[ $prev == -C ]] || _tessaloam_names "$prev" --directory; then
            _filedir -d
            return
        fi
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "-C --directory= -h --help --version" -- "$cur"))
            [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        else
            COMPREPLY=($(compgen -W "check nodes render show generate new find serve help" -- "$cur"))
        fi
        return
    fi

    local rivals=""
    [[ $command == render ]] && rivals="--format --force"
    case $command in
        render)
            if [[ $prev == -s ]] || _tessaloam_names "$prev" --scale; then
                COMPREPLY=($(compgen -W "{1..16}" -- "$cur"))
                return
            fi
            if _tessaloam_names "$prev" --format; then
                COMPREPLY=($(compgen -W "png html" -- "$cur"))
                return
            fi
            ;;
        check)
            if _tessaloam_names "$prev" --color || _tessaloam_names "$prev" --colour; then
                COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
                return
            fi
            ;;
        generate)
            [[ $prev == -s ]] || _tessaloam_names "$prev" --seed && return
            ;;
        serve)
            _tessaloam_names "$prev" --port || _tessaloam_names "$prev" --bind && return
            ;;
        find)
            local valued
            for valued in --pond --tree --from --limit --jobs; do
                _tessaloam_names "$prev" $valued && return
            done
            ;;
    esac
    $split && return

    local options="-h --help"
    case $command in
        check) options+=" --color=" ;;
        render) options+=" -f --force -s --scale= --format=" ;;
        generate) options+=" -s --seed= -f --flora" ;;
        find) options+=" --pond= --tree= --from= --limit= --count --clock --jobs=" ;;
        serve) options+=" --port= --bind=" ;;
        help)
            # One command at the most, and only the first operand names it.
            local operands=0
            for ((i = at + 1; i < cword; i++)); do
                [[ ${words[i]} == -* ]] || ((operands++))
            done
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W "$options" -- "$cur"))
            elif ((operands == 0)); then
                COMPREPLY=($(compgen -W "check nodes render show generate new find serve help" -- "$cur"))
            fi
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    local type
    case $command in
        render) type='png|html|htm' ;;
        new) type=-d ;;
        *) return ;;
    esac
    if [[ -n $dir ]]; then
        local here=$PWD
        builtin cd -- "$dir" 2>/dev/null || return
        _filedir "$type"
        builtin cd -- "$here" || return
    else
        _filedir "$type"
    fi
} &&
    complete -F _tessaloam tessaloam
