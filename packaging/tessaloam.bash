# Bash completion for tessaloam: its commands, their options, PNG files for render and
# directories for new and -C. Installed as share/bash-completion/completions/tessaloam.

_tessaloam() {
    local cur prev words cword split
    _init_completion -s || return

    # The command is the first word that is neither an option nor the value of -C; what render
    # and new complete is relative to where the -C options lead, each taken from the last as
    # tessaloam takes them, since that is where tessaloam will run them.
    local i command="" dir="" next
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -C | --directory)
                next=${words[i + 1]}
                ((i++))
                ;;
            --directory=*) next=${words[i]#*=} ;;
            -C?*) next=${words[i]#-C} ;;
            -*) continue ;;
            *)
                command=${words[i]}
                break
                ;;
        esac
        __expand_tilde_by_ref next
        if [[ -z $dir || $next == /* ]]; then
            dir=$next
        else
            dir=$dir/$next
        fi
    done

    if [[ -z $command ]]; then
        case $prev in
            -C | --directory)
                _filedir -d
                return
                ;;
        esac
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "-C --directory= -h --help --version" -- "$cur"))
            [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        else
            COMPREPLY=($(compgen -W "check nodes render show generate new help" -- "$cur"))
        fi
        return
    fi

    case $command:$prev in
        render:-s | render:--scale)
            COMPREPLY=($(compgen -W "{1..16}" -- "$cur"))
            return
            ;;
        check:--color | check:--colour)
            COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
            return
            ;;
        generate:-s | generate:--seed)
            return
            ;;
    esac
    $split && return

    local options="-h --help"
    case $command in
        check) options+=" --color=" ;;
        render) options+=" -s --scale=" ;;
        generate) options+=" -s --seed= -f --flora" ;;
        help)
            COMPREPLY=($(compgen -W "check nodes render show generate new help" -- "$cur"))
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
        render) type=png ;;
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
